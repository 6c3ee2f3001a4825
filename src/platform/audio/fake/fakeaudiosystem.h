#pragma once

#include "platform/audio/audiosystem.h"

#include <map>
#include <vector>

namespace parlendo {

// An in-memory sound system. Devices, volumes and answers are set by the test; captured buffers
// are handed over by deliver() on the calling thread.
class FakeAudioSystem : public AudioSystem {
    Q_OBJECT
public:
    using AudioSystem::AudioSystem;

    Result<QList<AudioSourceInfo>> sources() override;
    quint32 defaultSource() override { return defaultId; }
    std::optional<AudioSourceInfo> source(quint32 id) override;
    std::optional<float> inputVolume(quint32 id, int element) override;
    bool setInputVolume(quint32 id, int element, float volume) override;
    bool hasCaptureUnit() override { return captureUnit; }
    int setCaptureDevice(quint32 id) override;
    std::optional<AudioDeviceFormat> captureDeviceFormat() override { return deviceFormat; }
    Result<void> beginCapture(double sampleRate, BufferHandler onBuffer) override;
    Result<void> awaitCapture() override { return {}; }
    void stopCapture() override;
    bool isCapturing() const override { return m_handler != nullptr && !m_movedAway; }

    // Hands one buffer to the running capture; false when nothing captures.
    bool deliver(AudioBuffer buffer);
    void interrupt(const QString &reason) { emit captureInterrupted(reason); }
    // As the server moving the stream to another device: the capture reports itself over, yet
    // its stream keeps delivering until stopCapture().
    void moveAway(const QString &reason)
    {
        m_movedAway = true;
        emit captureInterrupted(reason);
    }
    void changeDevices() { emit devicesChanged(); }

    struct Volume {
        float value = 1.0f;
        bool writable = true;
    };
    using VolumeKey = std::pair<quint32, int>;  // device, element

    QList<AudioSourceInfo> devices;
    std::optional<Error> listError;
    quint32 defaultId = kNoAudioDevice;
    std::map<VolumeKey, Volume> volumes;
    std::vector<std::pair<VolumeKey, float>> volumeWrites;
    bool captureUnit = true;
    int captureDeviceStatus = 0;
    std::vector<quint32> captureDeviceChoices;
    std::optional<AudioDeviceFormat> deviceFormat = AudioDeviceFormat{48000, 1};
    std::optional<double> refusedRate;
    std::optional<Error> startError;
    std::optional<double> captureRate;
    int stopCount = 0;
    // Buffers stopCapture() hands over before stopping, as a server's leftover would be.
    std::vector<AudioBuffer> leftoverAtStop;

private:
    BufferHandler m_handler;
    bool m_movedAway = false;
};

}  // namespace parlendo
