/*
 * Builds the three callbacks through which recognised text reaches the final-text pipeline, each
 * holding that pipeline by reference.
 */
#include "session/dispatch/speechtextroutes.h"

#include "session/insertion/finaltextprocessor.h"

namespace parlendo {

SpeechTextRoutes speechTextRoutes(FinalTextProcessor &pipeline, std::function<SceneType()> currentScene)
{
    SpeechTextRoutes routes;
    routes.handleInterim = [&pipeline](const QString &text) { pipeline.handleInterim(text); };
    routes.commitSpeechFinal = [&pipeline](const QString &text) { pipeline.commitSpeechFinal(text); };
    // The scene getter is moved into the closure because it is called long after this function has
    // returned, once per commit.
    routes.commitFinalWithCorrection = [&pipeline, currentScene = std::move(currentScene)](const QString &text,
                                                                                           std::function<void()> done) {
        pipeline.commitFinalWithCorrection(text, currentScene(), std::move(done));
    };
    return routes;
}

}  // namespace parlendo
