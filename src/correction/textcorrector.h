#pragma once

#include "settings/sharedmodels.h"

#include <QString>

#include <functional>
#include <optional>

namespace parlendo {

// What the final-text pipeline calls after every recognition: turns the recognised text into the
// text to insert with the local language model. Never fails: whatever goes wrong, the answer is
// the recognised text (normalised in transcribe and rewrite mode).
//
// `log` receives the lines the session's log shows; `done` is called exactly once, on the GUI
// thread, never from inside the call itself.
class TextCorrector {
public:
    using Log = std::function<void(const QString &line)>;
    using Completion = std::function<void(const QString &text)>;

    virtual ~TextCorrector() = default;
    virtual void correct(const QString &text, SessionMode mode, SceneType scene,
                         const std::optional<QString> &sourceText, Log log, Completion done) = 0;
};

}  // namespace parlendo
