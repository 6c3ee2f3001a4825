#pragma once

#include "core/result.h"
#include "platform/audio/audiobuffer.h"

#include <functional>
#include <optional>

namespace parlendo {

// The microphone as the system recogniser's path uses it: the same device preparation as a local
// recording, then mono float buffers of about 4096 frames handed to a tap as they come, nothing
// kept. GUI thread, except the tap itself.
class SpeechAudioTap {
public:
    using Tap = std::function<void(const AudioBuffer &buffer)>;

    virtual ~SpeechAudioTap() = default;

    // Applies the chosen input device and nudges it awake.
    virtual void prepareInput() = 0;
    // The selected device's nominal rate; none when it cannot be read.
    virtual std::optional<double> selectedSampleRate() const = 0;
    // Starts capturing at `sampleRate`, replacing a tap already installed; `tap` runs on the
    // capture thread. The failure carries the platform's description.
    virtual Result<void> start(double sampleRate, Tap tap) = 0;
    // Stops capturing and removes the tap; nothing when not running.
    virtual void stop() = 0;
};

}  // namespace parlendo
