/*
 * Feeds a decoded WAV file to a capture handler from a worker thread. open() decodes the file and
 * the constructor presents it as the only device. beginCapture() starts play() on a new thread,
 * and stopCapture() sets m_stopping under the mutex, wakes a paced wait and joins. The thread
 * stays joinable after the last buffer, so the capture counts as running until it is stopped.
 */
#include "platform/audio/fake/fakewavaudiosystem.h"

#include <QMetaObject>

#include <chrono>

namespace parlendo {

FakeWavAudioSystem::FakeWavAudioSystem(WavAudio audio, QObject *parent)
    : FakeAudioSystem(parent),
      m_audio(std::move(audio))
{
    const int channels = int(m_audio.channels.size());
    devices = {AudioSourceInfo{kDeviceId, QStringLiteral("wavfile"), QStringLiteral("WAV file"), channels,
                               m_audio.sampleRate, false}};
    defaultId = kDeviceId;
    volumes[{kDeviceId, 0}] = Volume{};
    deviceFormat = AudioDeviceFormat{m_audio.sampleRate, channels};
}

// The worker uses this object's members, and destroying a joinable std::thread would terminate the
// program.
FakeWavAudioSystem::~FakeWavAudioSystem() { stopCapture(); }

Result<std::unique_ptr<FakeWavAudioSystem>> FakeWavAudioSystem::open(const QString &path)
{
    Result<WavAudio> audio = readWavFile(path);
    if (!audio)
        return audio.error();
    return std::make_unique<FakeWavAudioSystem>(std::move(audio).value());
}

Result<void> FakeWavAudioSystem::beginCapture(double sampleRate, BufferHandler onBuffer)
{
    if (sampleRate != m_audio.sampleRate)
        return Error::make(
            kFormatRefused,
            QStringLiteral("the file plays at %1 Hz, not %2 Hz").arg(m_audio.sampleRate).arg(sampleRate));
    if (startError)
        return *startError;
    // Assigning over a joinable std::thread terminates the program, so an earlier run is joined
    // first.
    stopCapture();
    captureRate = sampleRate;
    m_stopping = false;
    m_thread = std::thread([this, onBuffer = std::move(onBuffer)] { play(onBuffer); });
    return {};
}

void FakeWavAudioSystem::stopCapture()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The mutex is released by now; play() needs it to see the flag and return.
    m_thread.join();
    ++stopCount;
}

void FakeWavAudioSystem::play(BufferHandler onBuffer)
{
    if (m_audio.channels.empty())
        return;
    const std::vector<float> &samples = m_audio.channels.front();
    const auto started = std::chrono::steady_clock::now();
    for (size_t at = 0; at < samples.size(); at += kCaptureBufferFrames) {
        const size_t end = std::min(samples.size(), at + size_t(kCaptureBufferFrames));
        if (m_paced) {
            // A buffer is due once its last frame would have been recorded: at 48000 Hz, one
            // ending at frame 24000 is due 0.5 s after the start. Measuring from the start keeps
            // small delays from adding up.
            const auto due = started + std::chrono::duration<double>(double(end) / m_audio.sampleRate);
            std::unique_lock lock(m_mutex);
            m_wake.wait_until(lock, std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due),
                              [this] { return m_stopping; });
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        onBuffer(
            AudioBuffer::mono(std::vector<float>(samples.begin() + qsizetype(at), samples.begin() + qsizetype(end))));
    }
    // Queued, so the signal is emitted on this object's thread; a stopped run has already
    // returned.
    QMetaObject::invokeMethod(
        this, [this] { emit fileDelivered(); }, Qt::QueuedConnection);
}

}  // namespace parlendo
