#pragma once

#include "core/scheduler.h"
#include "platform/audio/audiosystem.h"
#include "session/capture/localaudiocapture.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace parlendo {

class AudioCaptureSettings;
class AudioInputManager;
class AudioTapDiagStats;
class PermissionGrants;

// The microphone recording of the local engines over the sound system: prepares the device,
// records mono float buffers at the device's nominal rate into memory, reports levels, and ends
// the session by itself after silence that follows speech when voice-activity detection is on.
//
// Buffers arrive on the capture thread; levels, silence and interruptions reach the GUI thread by
// queued calls and are dropped when they belong to an earlier recording. The recording and the
// voice-activity state are shared between the two threads under one lock. GUI thread otherwise.
class LocalAudioRecorder final : public LocalAudioCapture {
    Q_OBJECT
public:
    static constexpr float kVadSilenceThreshold = 0.01f;
    static constexpr double kVadSilenceDuration = 1.8;  // seconds
    static constexpr double kFallbackSampleRate = 48000;

    // The clock's now() is read on the capture thread.
    LocalAudioRecorder(AudioSystem &audio, AudioInputManager &devices, const AudioCaptureSettings &settings,
                       const PermissionGrants &grants, const Scheduler &clock, QObject *parent = nullptr);
    ~LocalAudioRecorder() override;

    void prepareStart() override;
    Result<void> start() override;
    // Stops the capture (what the server still holds joins the recording) and prints the summary.
    void stop() override;
    bool isRunning() const override { return m_running; }
    LocalRecording takeRecording() override;

    // The rate of the recording's buffers: 48000 until the first recording.
    double currentSampleRate() const { return m_currentSampleRate; }

private:
    struct RequestedCapture;
    std::unique_ptr<RequestedCapture> requestCapture();
    void handleTapBuffer(const AudioBuffer &buffer, AudioTapDiagStats &stats, quint64 generation);
    bool silenceRuleFires(float level);
    void resetRecording();

    AudioSystem &m_audio;
    AudioInputManager &m_devices;
    const AudioCaptureSettings &m_settings;
    const PermissionGrants &m_grants;
    const Scheduler &m_clock;

    // Guards the recording and the voice-activity state.
    std::mutex m_mutex;
    std::vector<AudioBuffer> m_buffers;
    std::optional<Scheduler::Clock::time_point> m_vadSilenceStart;
    bool m_vadHasSpoken = false;
    bool m_vadTriggered = false;

    // GUI thread only.
    double m_currentSampleRate = kFallbackSampleRate;
    std::shared_ptr<AudioTapDiagStats> m_diagStats;
    quint64 m_generation = 0;
    bool m_running = false;
    std::unique_ptr<RequestedCapture> m_requested;  // by prepareStart(), until start()
};

}  // namespace parlendo
