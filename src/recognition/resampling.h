#pragma once

#include "platform/audio/audiobuffer.h"

#include <optional>
#include <vector>

namespace parlendo {

// Turns a finished recording into what the local recognisers take: mono 32-bit float samples at
// 16 kHz, on the recording's amplitude scale. Only the first channel of each buffer is used (no
// mixing); buffers without sample data are skipped. The output holds about total frames × 16000 ÷
// sampleRate samples; an empty recording of non-empty buffers gives an empty list.
//
// Absent when there are no buffers, the rate is not a positive finite number, the recording is too
// long for a 32-bit frame count, or the resampler fails (that failure is printed). Stateless; any
// thread.
std::optional<std::vector<float>> resampleTo16kMono(const std::vector<AudioBuffer> &buffers, double sampleRate);

}  // namespace parlendo
