#pragma once

#include "correction/recognizerwarmup.h"
#include "settings/sharedmodels.h"

#include <map>

namespace parlendo {

class ASRSettings;
class Scheduler;
class TextCorrectionService;

// Starts loading the selected recogniser's model and the selected correction model in the
// background so that a dictation right after launch does not wait for them. Called at every
// appearance of the main window, after a model change and by onboarding; never waits for a load
// and observes none. Recognisers without a warm-up (the system recogniser) are simply absent from
// the map. The references must outlive the object. GUI thread.
class ModelWarmupManager {
public:
    using RecognizerWarmups = std::map<ASRProviderType, RecognizerWarmup *>;

    ModelWarmupManager(const ASRSettings &settings, TextCorrectionService &correction, Scheduler &scheduler,
                       RecognizerWarmups recognizers);

    // The recogniser chosen in `settings`, on the next turn of the event loop.
    void warmupASR(const ASRSettings &settings);
    // The recogniser, then the correction model when correction is not disabled; prints
    // "🧠 [Warmup] 模型预热指令已发出".
    void warmupAll();

private:
    const ASRSettings &m_settings;
    TextCorrectionService &m_correction;
    Scheduler &m_scheduler;
    RecognizerWarmups m_recognizers;
};

}  // namespace parlendo
