#pragma once

#include "session/capture/audiocapturesettings.h"
#include "settings/asrsettings.h"

#include <QObject>

#include <atomic>

namespace parlendo {

// The recording's settings read from the application's settings object. The voice-activity
// switch is read on the capture thread, so it is mirrored into an atomic whenever it changes; the
// others are read at each call on the GUI thread. The settings must outlive this object.
class StoredAudioCaptureSettings final : public QObject, public AudioCaptureSettings {
    Q_OBJECT
public:
    explicit StoredAudioCaptureSettings(const ASRSettings &settings, QObject *parent = nullptr)
        : QObject(parent),
          m_settings(settings),
          m_vadEnabled(settings.vadEnabled())
    {
        connect(&settings, &ASRSettings::vadEnabledChanged, this,
                [this] { m_vadEnabled.store(m_settings.vadEnabled()); });
    }

    QString inputDeviceUID() const override { return m_settings.inputDeviceUID(); }
    ASRProviderType provider() const override { return m_settings.provider(); }
    bool vadEnabled() const override { return m_vadEnabled.load(); }

private:
    const ASRSettings &m_settings;
    std::atomic<bool> m_vadEnabled;
};

}  // namespace parlendo
