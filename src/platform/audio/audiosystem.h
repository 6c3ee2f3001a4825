#pragma once

#include "core/result.h"
#include "platform/audio/audiobuffer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace parlendo {

// The identifier that names no device (an unreadable default input, for example).
inline constexpr quint32 kNoAudioDevice = std::numeric_limits<quint32>::max();

// One audio source as the sound server lists it.
struct AudioSourceInfo {
    quint32 id = kNoAudioDevice;  // the server's identifier, valid while the server runs
    QString uid;                  // persistent across runs and reconnects
    QString name;                 // for people
    int channelCount = 0;
    double nominalRate = 0;  // Hz
    bool isMonitor = false;  // a copy of an output, not a microphone

    bool operator==(const AudioSourceInfo &) const = default;
};

// The format of the device a capture would record from.
struct AudioDeviceFormat {
    double sampleRate = 0;
    int channelCount = 0;
};

// The sound system as recording needs it: the input devices, their volume, which of them a
// capture records from, and the capture itself.
//
// All calls come from the GUI thread. Calls that ask the server wait for its answer; they never
// wait longer than the server takes to answer or to drop the connection. Without a server every
// query answers "nothing" and a capture fails to start.
class AudioSystem : public QObject {
    Q_OBJECT
public:
    // Capture samples: mono, 32-bit float, at the rate the capture was started with. Called on a
    // thread that is not the GUI thread while capturing, and from stopCapture() for the last part.
    using BufferHandler = std::function<void(AudioBuffer buffer)>;
    static constexpr qsizetype kCaptureBufferFrames = 4096;
    // The error code of a capture whose sample format is refused.
    static inline const QString kFormatRefused = QStringLiteral("audio.format-refused");

    using QObject::QObject;

    // Every source, monitors included, in the server's order; an error when they cannot be listed.
    virtual Result<QList<AudioSourceInfo>> sources() = 0;
    // kNoAudioDevice when there is none or it cannot be read.
    virtual quint32 defaultSource() = 0;
    virtual std::optional<AudioSourceInfo> source(quint32 id) = 0;

    // Input volume on the usual 0…1 scale (above 1 is amplification). Element 0 is the device as a
    // whole, element n its n-th channel. Absent when the device has no such volume.
    virtual std::optional<float> inputVolume(quint32 id, int element) = 0;
    virtual bool setInputVolume(quint32 id, int element, float volume) = 0;

    // Whether there is anything to choose a capture device on (a server connection).
    virtual bool hasCaptureUnit() = 0;
    // Chooses the device later captures record from; 0 when done, otherwise the backend's status
    // code. The choice outlives captures until changed.
    virtual int setCaptureDevice(quint32 id) = 0;
    // The format of the chosen device (or of the default one when none was chosen).
    virtual std::optional<AudioDeviceFormat> captureDeviceFormat() = 0;

    // Starts capturing from the chosen device; buffers of about kCaptureBufferFrames frames go to
    // the handler until stopCapture(). A refused sample format fails with the code kFormatRefused.
    Result<void> startCapture(double sampleRate, BufferHandler onBuffer)
    {
        Result<void> asked = beginCapture(sampleRate, std::move(onBuffer));
        return asked ? awaitCapture() : asked;
    }
    // The two halves of startCapture, for a caller with other work to do while the server sets the
    // capture up: beginCapture asks for it and returns without waiting for the server (a refused
    // format or a missing server fail at once); awaitCapture waits until it runs or has failed.
    virtual Result<void> beginCapture(double sampleRate, BufferHandler onBuffer) = 0;
    virtual Result<void> awaitCapture() = 0;
    // Hands over what is still buffered, then stops; the handler is not called afterwards.
    virtual void stopCapture() = 0;
    virtual bool isCapturing() const = 0;

    // Marks queries that belong together, as the preparation of a recording makes: while a batch
    // is open, a backend may answer them from one look at the server taken at the first of them
    // and kept up to date with the changes made through this object, instead of asking the server
    // for each. Within a batch a volume write may go out without waiting for the server's answer
    // (true then means it was sent): the server carries out requests in order, so what is asked
    // afterwards, a capture above all, meets the new volume, and the batch's end waits for every
    // write. Batches nest; the outermost one decides. GUI thread, like every call.
    class QueryBatch {
    public:
        explicit QueryBatch(AudioSystem &audio) : m_audio(audio) { m_audio.beginQueryBatch(); }
        ~QueryBatch() { m_audio.endQueryBatch(); }
        QueryBatch(const QueryBatch &) = delete;
        QueryBatch &operator=(const QueryBatch &) = delete;

    private:
        AudioSystem &m_audio;
    };

signals:
    // Devices came or went, or the default changed. Not raised for volume changes.
    void devicesChanged();
    // The running capture failed, was moved to another device or was suspended.
    void captureInterrupted(const QString &reason);

protected:
    virtual void beginQueryBatch() {}
    virtual void endQueryBatch() {}
};

}  // namespace parlendo
