#pragma once

#include "session/dispatch/localtranscribers.h"

namespace parlendo {

class LocalEngineSettings;
class Qwen3ASRService;

// The Qwen3-ASR service as the engine dispatch reaches it. The hint comes from the recognition
// language stored at the moment of the call; recordings are resampled on the service's worker.
// The service answers through the event loop already. The references must outlive the adapter.
// GUI thread.
class Qwen3ASRSessionTranscriber final : public Qwen3ASRTranscriber {
public:
    Qwen3ASRSessionTranscriber(Qwen3ASRService &service, const LocalEngineSettings &settings);

    std::optional<QString> languageHint() const override;
    void transcribe(std::vector<float> samples, std::optional<QString> hint, Done done) override;
    void transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate, std::optional<QString> hint,
                             ResampledCallback resampled, Done done) override;
    void abandonRecognitions() override;

private:
    Qwen3ASRService &m_service;
    const LocalEngineSettings &m_settings;
};

}  // namespace parlendo
