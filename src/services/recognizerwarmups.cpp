/*
 * Passes a warm-up call on to the engine's service. Whisper's reads the stored model at each call,
 * and Qwen3-ASR's first checks that its model is downloaded.
 */
#include "services/recognizerwarmups.h"

#include "recognition/localwhisperservice.h"
#include "recognition/offlinerecognizerservice.h"
#include "recognition/qwen3asrservice.h"
#include "settings/asrsettings.h"

namespace parlendo {

void WhisperWarmup::warmUp(const ASRSettings &settings) { m_service.warmUpModel(settings.localWhisperModel()); }

void OfflineRecognizerWarmup::warmUp(const ASRSettings &) { m_service.warmUp(); }

void Qwen3ASRWarmup::warmUp(const ASRSettings &)
{
    if (m_service.isModelDownloaded())
        m_service.warmUp();
}

}  // namespace parlendo
