/*
 * Starts the recogniser's load through the scheduler and the correction model's through the
 * correction service, without waiting for either. The recogniser is looked up by the provider in
 * the settings.
 */
#include "correction/modelwarmupmanager.h"

#include "core/log.h"
#include "core/scheduler.h"
#include "correction/textcorrectionservice.h"
#include "settings/asrsettings.h"

namespace parlendo {

ModelWarmupManager::ModelWarmupManager(const ASRSettings &settings, TextCorrectionService &correction,
                                       Scheduler &scheduler, RecognizerWarmups recognizers)
    : m_settings(settings),
      m_correction(correction),
      m_scheduler(scheduler),
      m_recognizers(std::move(recognizers))
{}

void ModelWarmupManager::warmupASR(const ASRSettings &settings)
{
    const auto found = m_recognizers.find(settings.provider());
    // A null entry counts as no warm-up, just like a missing one.
    if (found == m_recognizers.end() || !found->second)
        return;
    RecognizerWarmup *recognizer = found->second;
    // The settings are captured by reference, so they must still exist when the posted work runs.
    m_scheduler.post([recognizer, &settings] { recognizer->warmUp(settings); });
}

void ModelWarmupManager::warmupAll()
{
    warmupASR(m_settings);
    if (m_settings.correctionBackend() != CorrectionBackend::disabled)
        m_correction.warmup();
    printLine(QStringLiteral("🧠 [Warmup] 模型预热指令已发出"));
}

}  // namespace parlendo
