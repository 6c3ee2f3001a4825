#pragma once

#include "settings/sharedmodels.h"

#include <QString>

#include <functional>

namespace parlendo {

// Classifies an application by its display name with the language model (the correction
// service). The service owns the rules: a disabled back end or a blank name answers general at
// once, the model gets 3 s, every failure answers general.
//
// `done` is called exactly once, on the GUI thread, never from inside the call itself.
class SceneClassifier {
public:
    using Completion = std::function<void(SceneType scene)>;

    virtual ~SceneClassifier() = default;
    virtual void classifyScene(const QString &appName, Completion done) = 0;
};

}  // namespace parlendo
