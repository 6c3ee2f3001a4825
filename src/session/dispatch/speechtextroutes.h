#pragma once

#include "session/dispatch/systemspeechsession.h"
#include "settings/sharedmodels.h"

#include <functional>

namespace parlendo {

class FinalTextProcessor;

// The system recogniser's texts routed to the final-text pipeline: interim texts to its interim
// handler, the classic final text to commitSpeechFinal, the analyzer's to commitFinalWithCorrection
// with the session's scene, read when the commit runs (the scene of the session being committed,
// never one remembered from earlier). The pipeline must outlive the routes.
SpeechTextRoutes speechTextRoutes(FinalTextProcessor &pipeline, std::function<SceneType()> currentScene);

}  // namespace parlendo
