#pragma once

#include "platform/audio/audiobuffer.h"

#include <cstddef>
#include <functional>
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
//
// `shouldStop`, when given, is asked before each piece of about a second of audio; once it answers
// true the work ends and the result is absent (nothing is printed).
std::optional<std::vector<float>> resampleTo16kMono(const std::vector<AudioBuffer> &buffers, double sampleRate,
                                                    const std::function<bool()> &shouldStop = {});

// Whether resampleTo16kMono() can succeed at all: some buffers and a positive finite rate. Cheap,
// so a caller can answer a hopeless recording at once and resample the rest on its worker.
bool canResample(const std::vector<AudioBuffer> &buffers, double sampleRate);

// Hears, on the thread that owns an engine, that the engine's worker resampled a recording: the
// number of 16 kHz samples, or nothing when the resampling failed.
using ResampledCallback = std::function<void(std::optional<size_t> sampleCount)>;

}  // namespace parlendo
