/*
 * Forwards recognition calls to a Qwen3ASRService and turns the stored recognition language into a
 * hint for it. Samples, buffers and callbacks are moved through, so no audio is copied here, and
 * no state is kept beyond the two references.
 */
#include "session/dispatch/qwen3asrsessiontranscriber.h"

#include "recognition/qwen3asrservice.h"
#include "session/dispatch/localenginedispatch.h"

namespace parlendo {

Qwen3ASRSessionTranscriber::Qwen3ASRSessionTranscriber(Qwen3ASRService &service, const LocalEngineSettings &settings)
    : m_service(service),
      m_settings(settings)
{}

std::optional<QString> Qwen3ASRSessionTranscriber::languageHint() const
{
    // Read afresh on each call. The two transcribe methods below do not look the language up
    // themselves; they use the hint their caller passes.
    return Qwen3ASRService::languageHint(m_settings.recognitionLanguage());
}

void Qwen3ASRSessionTranscriber::transcribe(std::vector<float> samples, std::optional<QString> hint, Done done)
{
    m_service.transcribe(std::move(samples), std::move(hint), std::move(done));
}

void Qwen3ASRSessionTranscriber::transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate,
                                                     std::optional<QString> hint, ResampledCallback resampled,
                                                     Done done)
{
    m_service.transcribeRecording(std::move(buffers), sampleRate, std::move(hint), std::move(resampled),
                                  std::move(done));
}

void Qwen3ASRSessionTranscriber::abandonRecognitions() { m_service.abandonRecognitions(); }

}  // namespace parlendo
