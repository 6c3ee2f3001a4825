#pragma once

#include "correction/recognizerwarmup.h"

namespace parlendo {

class LocalWhisperService;
class OfflineRecognizerService;
class Qwen3ASRService;

// The recognisers' warm-ups as the model warm-up reaches them, one per provider (the system
// recogniser has none). Each starts a load on the engine's worker and returns at once; the engine
// prints the outcome. The services must outlive the warm-ups. GUI thread.

// Whisper: the model stored in the settings, when its file exists (the service checks).
class WhisperWarmup final : public RecognizerWarmup {
public:
    explicit WhisperWarmup(LocalWhisperService &service) : m_service(service) {}
    void warmUp(const ASRSettings &settings) override;

private:
    LocalWhisperService &m_service;
};

// SenseVoice and Paraformer: no presence check; missing files print the service's own failure
// line and show nothing.
class OfflineRecognizerWarmup final : public RecognizerWarmup {
public:
    explicit OfflineRecognizerWarmup(OfflineRecognizerService &service) : m_service(service) {}
    void warmUp(const ASRSettings &settings) override;

private:
    OfflineRecognizerService &m_service;
};

// Qwen3-ASR: only when its model is downloaded; otherwise nothing at all.
class Qwen3ASRWarmup final : public RecognizerWarmup {
public:
    explicit Qwen3ASRWarmup(Qwen3ASRService &service) : m_service(service) {}
    void warmUp(const ASRSettings &settings) override;

private:
    Qwen3ASRService &m_service;
};

}  // namespace parlendo
