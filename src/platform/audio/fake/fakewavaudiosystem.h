#pragma once

#include "platform/audio/fake/fakeaudiosystem.h"
#include "platform/audio/fake/wavfile.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace parlendo {

// A sound system whose one input device plays a WAV file: a capture at the file's rate gets the
// file's first channel in buffers of kCaptureBufferFrames frames (the last one shorter) on a
// thread of its own, then nothing more until stopped. Any other rate is refused, as a device
// that cannot record at it would. Devices and volumes behave as in FakeAudioSystem.
class FakeWavAudioSystem final : public FakeAudioSystem {
    Q_OBJECT
public:
    static constexpr quint32 kDeviceId = 1;

    explicit FakeWavAudioSystem(WavAudio audio, QObject *parent = nullptr);
    ~FakeWavAudioSystem() override;

    static Result<std::unique_ptr<FakeWavAudioSystem>> open(const QString &path);

    // Deliver at the pace of real time instead of as fast as possible.
    void setPaced(bool paced) { m_paced = paced; }
    const WavAudio &audio() const { return m_audio; }

    Result<void> beginCapture(double sampleRate, BufferHandler onBuffer) override;
    Result<void> awaitCapture() override { return {}; }
    void stopCapture() override;
    bool isCapturing() const override { return m_thread.joinable(); }

signals:
    // The whole file has been delivered (GUI thread).
    void fileDelivered();

private:
    void play(BufferHandler onBuffer);

    WavAudio m_audio;
    bool m_paced = false;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

}  // namespace parlendo
