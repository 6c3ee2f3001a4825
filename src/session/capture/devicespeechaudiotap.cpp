/*
 * Joins the shared device preparation to the sound system's capture and keeps no state of its own
 * beyond the references. prepareInput() belongs before start(), which only opens the stream at the
 * rate it is given.
 */
#include "session/capture/devicespeechaudiotap.h"

#include "platform/audio/audiosystem.h"
#include "session/capture/audiocapturesettings.h"
#include "session/capture/audioinputmanager.h"

namespace parlendo {

DeviceSpeechAudioTap::DeviceSpeechAudioTap(AudioSystem &audio, AudioInputManager &devices,
                                           const AudioCaptureSettings &settings)
    : m_audio(audio),
      m_devices(devices),
      m_settings(settings)
{}

void DeviceSpeechAudioTap::prepareInput()
{
    m_devices.applyInputDevice(m_settings.inputDeviceUID());
    m_devices.kickSelectedInputDevice();
}

std::optional<double> DeviceSpeechAudioTap::selectedSampleRate() const { return m_devices.selectedInputSampleRate(); }

Result<void> DeviceSpeechAudioTap::start(double sampleRate, Tap tap)
{
    stop();
    // The callback owns the tap, and the buffer it receives lives only until the tap returns.
    return m_audio.startCapture(sampleRate, [tap = std::move(tap)](AudioBuffer buffer) { tap(buffer); });
}

void DeviceSpeechAudioTap::stop()
{
    if (m_audio.isCapturing())
        m_audio.stopCapture();
}

}  // namespace parlendo
