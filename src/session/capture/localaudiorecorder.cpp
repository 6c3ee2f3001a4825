#include "session/capture/localaudiorecorder.h"

#include "core/log.h"
#include "session/capture/audiocapturesettings.h"
#include "session/capture/audioinputmanager.h"
#include "session/capture/audiotapdiagstats.h"
#include "session/context/permissiongrants.h"
#include "session/context/sessiondiagnostics.h"

#include <cmath>

namespace parlendo {

namespace {

QString microphoneStatusName(PermissionGrants::MicrophoneStatus status)
{
    switch (status) {
    case PermissionGrants::MicrophoneStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case PermissionGrants::MicrophoneStatus::restricted:
        return QStringLiteral("restricted");
    case PermissionGrants::MicrophoneStatus::denied:
        return QStringLiteral("denied");
    case PermissionGrants::MicrophoneStatus::authorized:
        return QStringLiteral("authorized");
    case PermissionGrants::MicrophoneStatus::unknown:
        break;
    }
    return QStringLiteral("unknown(%1)").arg(int(status));
}

}  // namespace

// The capture asked for and still being set up by the sound server; its query batch stays open
// until the start has been awaited, so the batch's volume writes are answered by then.
struct LocalAudioRecorder::RequestedCapture {
    explicit RequestedCapture(AudioSystem &audio) : batch(audio) {}

    const AudioSystem::QueryBatch batch;
    Result<void> asked;
    double tapRate = kFallbackSampleRate;
    std::shared_ptr<AudioTapDiagStats> stats = std::make_shared<AudioTapDiagStats>();
};

LocalAudioRecorder::LocalAudioRecorder(AudioSystem &audio, AudioInputManager &devices,
                                       const AudioCaptureSettings &settings, const PermissionGrants &grants,
                                       const Scheduler &clock, QObject *parent)
    : LocalAudioCapture(parent),
      m_audio(audio),
      m_devices(devices),
      m_settings(settings),
      m_grants(grants),
      m_clock(clock)
{
    // Only the capture's own trouble counts as a configuration change: device-list events also
    // follow the volume nudge of every start and must not end a recording.
    connect(&m_audio, &AudioSystem::captureInterrupted, this, [this](const QString &reason) {
        if (!m_running)
            return;
        printLine(QStringLiteral("[ParlendoAi][AudioDiag] capture interrupted: ") + reason);
        emit configurationChanged();
    });
}

LocalAudioRecorder::~LocalAudioRecorder()
{
    // The capture thread calls into this object until the stream has stopped, and a capture that
    // reported itself over (moved to another device) may still be delivering.
    m_audio.stopCapture();
}

void LocalAudioRecorder::prepareStart() { m_requested = requestCapture(); }

Result<void> LocalAudioRecorder::start()
{
    const std::unique_ptr<RequestedCapture> requested = m_requested ? std::move(m_requested) : requestCapture();
    if (!requested->asked)
        return requested->asked.error();
    if (Result<void> started = m_audio.awaitCapture(); !started)
        return started.error();
    m_running = true;
    m_diagStats = requested->stats;
    emit logLine(QStringLiteral("whisper: recording started (sr=") + decimalText(requested->tapRate)
                 + QStringLiteral(")"));
    return {};
}

std::unique_ptr<LocalAudioRecorder::RequestedCapture> LocalAudioRecorder::requestCapture()
{
    m_requested.reset();  // one asked for earlier and never awaited: this one replaces it
    const QString uid = m_settings.inputDeviceUID();
    printLine(QStringLiteral("[ParlendoAi][AudioDiag] micAuth=") + microphoneStatusName(m_grants.microphoneStatus())
              + QStringLiteral(" deviceUID=") + uid + QStringLiteral(" provider=") + rawValue(m_settings.provider()));
    // The preparation asks the sound server many small questions and nudges the volume while the
    // key is held down: one look at the server answers them all, and the nudge goes out ahead of
    // the recording without waiting for the server's answers.
    auto requested = std::make_unique<RequestedCapture>(m_audio);
    m_devices.applyInputDevice(uid);
    m_devices.kickSelectedInputDevice();
    const double tapRate = m_devices.selectedInputSampleRate().value_or(kFallbackSampleRate);
    const AudioDeviceFormat nodeFormat = m_audio.captureDeviceFormat().value_or(AudioDeviceFormat{});
    printLine(QStringLiteral("[ParlendoAi][AudioDiag] aligned nodeFormat sr=") + decimalText(nodeFormat.sampleRate)
              + QStringLiteral(" ch=%1 | tap sr=").arg(nodeFormat.channelCount) + decimalText(tapRate));

    m_audio.stopCapture();  // whatever isCapturing() says: a moved stream still delivers
    m_running = false;
    resetRecording();

    // Levels and silence of an earlier recording still queued for the GUI thread are dropped.
    const quint64 generation = ++m_generation;
    requested->tapRate = tapRate;
    requested->asked = m_audio.beginCapture(
        tapRate, [this, stats = requested->stats, generation](const AudioBuffer &buffer) {
            handleTapBuffer(buffer, *stats, generation);
        });
    if (!requested->asked && requested->asked.error().code == AudioSystem::kFormatRefused) {
        const QString message =
            QStringLiteral("无法创建音频格式 (sampleRate=") + decimalText(tapRate) + QStringLiteral(")");
        requested->asked = Error::make(QStringLiteral("ParlendoAi.-1"), requested->asked.error().detail, message);
        return requested;
    }
    m_currentSampleRate = tapRate;
    return requested;
}

void LocalAudioRecorder::stop()
{
    m_audio.stopCapture();
    m_running = false;
    if (m_diagStats) {
        printLine(QStringLiteral("[ParlendoAi][AudioDiag] stop ") + m_diagStats->summary());
        m_diagStats.reset();
    }
}

LocalRecording LocalAudioRecorder::takeRecording()
{
    std::lock_guard lock(m_mutex);
    LocalRecording recording{std::move(m_buffers), m_currentSampleRate};
    m_buffers.clear();
    return recording;
}

void LocalAudioRecorder::resetRecording()
{
    std::lock_guard lock(m_mutex);
    m_buffers.clear();
    m_vadSilenceStart.reset();
    m_vadHasSpoken = false;
    m_vadTriggered = false;
}

void LocalAudioRecorder::handleTapBuffer(const AudioBuffer &buffer, AudioTapDiagStats &stats, quint64 generation)
{
    if (buffer.hasSamples()) {
        AudioBuffer copy;
        copy.channels.push_back(buffer.channels.front());
        std::lock_guard lock(m_mutex);
        m_buffers.push_back(std::move(copy));
    }
    stats.record(buffer);
    const float level = rmsLevel(buffer);
    QMetaObject::invokeMethod(
        this,
        [this, level, generation] {
            if (generation == m_generation)
                emit levelMeasured(level);
        },
        Qt::QueuedConnection);

    if (!m_settings.vadEnabled() || !silenceRuleFires(level))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation)
                emit silenceDetected(kVadSilenceDuration);
        },
        Qt::QueuedConnection);
}

bool LocalAudioRecorder::silenceRuleFires(float level)
{
    std::lock_guard lock(m_mutex);
    if (m_vadTriggered)
        return false;
    // NaN compares false, so an unmeasurable buffer counts as silence.
    if (level >= kVadSilenceThreshold) {
        m_vadHasSpoken = true;
        m_vadSilenceStart.reset();
        return false;
    }
    // Silence before the first speech never ends a session.
    if (!m_vadHasSpoken)
        return false;
    const Scheduler::Clock::time_point now = m_clock.now();
    if (!m_vadSilenceStart) {
        m_vadSilenceStart = now;
        return false;
    }
    if (std::chrono::duration<double>(now - *m_vadSilenceStart).count() < kVadSilenceDuration)
        return false;
    m_vadTriggered = true;
    return true;
}

}  // namespace parlendo
