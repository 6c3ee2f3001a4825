#pragma once

#include "core/lifetimeguard.h"
#include "session/context/sessioncontext.h"
#include "session/insertion/finaltextpipeline.h"
#include "settings/sharedmodels.h"

#include <QString>

#include <functional>
#include <memory>

namespace parlendo {

class FinalTextSettings;
class OverlayIndicatorRouter;
class PunctuationRestorer;
class TextCorrector;
class TextInserter;

// Undoes a recogniser's doubling of the whole utterance: two identical halves, or two sentences
// that differ at most in their end marks. Anything else comes back unchanged.
QString removeASRRepetition(const QString &text);

// What the pipeline reaches outside the session; all must outlive it.
struct FinalTextServices {
    FinalTextSettings &settings;
    PunctuationRestorer &punctuation;
    TextCorrector &corrector;
    TextInserter &inserter;
    OverlayIndicatorRouter &indicators;
};

// From a recognised text to the committed text of its session, in a fixed order: repetition
// removal, the guards (the session must be finalizing, one final text at a time), punctuation,
// correction, the final-text callback, the insertion. Also the handler of interim texts.
// Reports through the session. GUI thread only.
class FinalTextProcessor final : public FinalTextPipeline {
public:
    explicit FinalTextProcessor(FinalTextServices services);
    ~FinalTextProcessor() override;

    // The controller is constructed after the pipeline, which it holds.
    void attach(SessionContext &session) { m_controller = &session; }

    // The controller has already dropped texts of older sessions.
    void process(quint64 session, const QString &text) override;
    void saveClipboard() override;

    // `done` runs once the text was inserted or refused.
    void commitFinalWithCorrection(const QString &text, SceneType scene, std::function<void()> done = {});
    // The final text of the system recogniser, then its clean-up.
    void commitSpeechFinal(const QString &text);
    void handleInterim(const QString &text);

private:
    void punctuate(const QString &deduped, std::function<void(QString)> next);
    void correctAndCommit(const QString &text, SceneType scene, std::function<void()> done);

    FinalTextServices m_services;
    SessionContext *m_controller = nullptr;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
