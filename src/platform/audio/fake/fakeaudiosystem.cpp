/*
 * Answers every audio request from plain member variables, so no sound hardware is involved.
 * Queries read the device list and the volume map, while volume writes and device choices are also
 * logged in order. beginCapture() keeps the handler, deliver() calls it directly, and
 * stopCapture() passes on the leftovers before dropping it.
 */
#include "platform/audio/fake/fakeaudiosystem.h"

namespace parlendo {

Result<QList<AudioSourceInfo>> FakeAudioSystem::sources()
{
    if (listError)
        return *listError;
    return devices;
}

std::optional<AudioSourceInfo> FakeAudioSystem::source(quint32 id)
{
    for (const AudioSourceInfo &device : devices) {
        if (device.id == id)
            return device;
    }
    return std::nullopt;
}

std::optional<float> FakeAudioSystem::inputVolume(quint32 id, int element)
{
    const auto found = volumes.find({id, element});
    if (found == volumes.end())
        return std::nullopt;
    return found->second.value;
}

bool FakeAudioSystem::setInputVolume(quint32 id, int element, float volume)
{
    const auto found = volumes.find({id, element});
    // An unknown key and a read-only volume both fail, and neither leaves an entry in
    // volumeWrites.
    if (found == volumes.end() || !found->second.writable)
        return false;
    found->second.value = volume;
    volumeWrites.push_back({{id, element}, volume});
    return true;
}

int FakeAudioSystem::setCaptureDevice(quint32 id)
{
    captureDeviceChoices.push_back(id);
    return captureDeviceStatus;
}

Result<void> FakeAudioSystem::beginCapture(double sampleRate, BufferHandler onBuffer)
{
    // Both refusals return before anything changes, so an earlier handler and captureRate stay as
    // they were.
    if (refusedRate && *refusedRate == sampleRate)
        return Error::make(kFormatRefused, QStringLiteral("rate %1 refused").arg(sampleRate));
    if (startError)
        return *startError;
    captureRate = sampleRate;
    m_handler = std::move(onBuffer);
    m_movedAway = false;
    return {};
}

void FakeAudioSystem::stopCapture()
{
    // A stop with no handler set is not counted in stopCount.
    if (!m_handler)
        return;
    ++stopCount;
    for (AudioBuffer &buffer : leftoverAtStop)
        m_handler(std::move(buffer));
    leftoverAtStop.clear();
    m_handler = nullptr;
    m_movedAway = false;
}

bool FakeAudioSystem::deliver(AudioBuffer buffer)
{
    if (!m_handler)
        return false;
    m_handler(std::move(buffer));
    return true;
}

}  // namespace parlendo
