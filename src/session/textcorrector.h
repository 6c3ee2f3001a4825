#pragma once

#include "settings/sharedmodels.h"

#include <QString>

#include <functional>

namespace parlendo {

// Corrects, translates or rewrites a final text according to the session mode and the scene.
// Never fails: when it does not correct, it answers the text it was given (or that text after its
// normaliser) and says why through `log`. The answer comes later, on the GUI thread. GUI thread
// only.
class TextCorrector {
public:
    virtual ~TextCorrector() = default;

    virtual void correct(const QString &text, SessionMode mode, SceneType scene,
                         std::function<void(const QString &line)> log, std::function<void(QString)> done) = 0;
};

}  // namespace parlendo
