#pragma once

#include "session/capture/speechaudiotap.h"

namespace parlendo {

class AudioCaptureSettings;
class AudioInputManager;
class AudioSystem;

// The system recogniser's microphone over the sound system, with the device preparation a local
// recording runs (the chosen device, nudged awake). Shares the sound system with the local
// recording: only one of them captures at a time. The references must outlive the tap. GUI
// thread, except the tap itself.
class DeviceSpeechAudioTap final : public SpeechAudioTap {
public:
    DeviceSpeechAudioTap(AudioSystem &audio, AudioInputManager &devices, const AudioCaptureSettings &settings);

    void prepareInput() override;
    std::optional<double> selectedSampleRate() const override;
    Result<void> start(double sampleRate, Tap tap) override;
    void stop() override;

private:
    AudioSystem &m_audio;
    AudioInputManager &m_devices;
    const AudioCaptureSettings &m_settings;
};

}  // namespace parlendo
