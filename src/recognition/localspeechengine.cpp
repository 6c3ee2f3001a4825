/*
 * Resamples within the call, reports the sample count or nullopt, and passes the samples to
 * transcribe() only when there are some.
 */
#include "recognition/localspeechengine.h"

namespace parlendo {

void LocalSpeechEngine::transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate,
                                            ResampledCallback resampled, Done done)
{
    std::optional<std::vector<float>> samples = resampleTo16kMono(buffers, sampleRate);
    resampled(samples ? std::optional<size_t>(samples->size()) : std::nullopt);
    if (samples)
        transcribe(std::move(*samples), std::move(done));
}

}  // namespace parlendo
