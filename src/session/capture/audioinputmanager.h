#pragma once

#include "platform/audio/audiosystem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace parlendo {

class AudioCaptureSettings;

// One input device as the settings screen offers it.
struct AudioInputDevice {
    quint32 id = kNoAudioDevice;
    QString uid;
    QString name;

    bool operator==(const AudioInputDevice &) const = default;
};

// The input devices and the device preparation every recording start runs: choosing the device,
// nudging its input volume (some devices deliver silence until their volume is touched) and the
// rate to record at. Device problems are printed, never fatal: the capture then records from
// whatever input it has. GUI thread.
class AudioInputManager final : public QObject {
    Q_OBJECT
public:
    // The UID setting that means the system's default input; case-sensitive.
    static inline const QString kDefaultUID = QStringLiteral("default");

    // Lists the devices at once and again whenever the sound system reports a change.
    AudioInputManager(AudioSystem &audio, const AudioCaptureSettings &settings, QObject *parent = nullptr);

    // Input-capable devices in the system's order; monitors of outputs are left out.
    QList<AudioInputDevice> availableDevices() const { return m_availableDevices; }
    void refreshDevices();

    void applyInputDevice(const QString &uid);
    // The selected device's nominal rate; absent when it has none (callers use 48000 Hz).
    std::optional<double> selectedInputSampleRate();
    void kickSelectedInputDevice();

    int inputChannelCount(quint32 id);
    bool nudgeInputVolume(quint32 id, int element);
    void kickInputDevice(quint32 id);

signals:
    void availableDevicesChanged();

private:
    quint32 resolveSelectedDevice();
    void setInputDevice(quint32 id);

    AudioSystem &m_audio;
    const AudioCaptureSettings &m_settings;
    QList<AudioInputDevice> m_availableDevices;
};

// The shortest decimal that reads back to the same single-precision value, with a fraction.
QString floatText(float value);

}  // namespace parlendo
