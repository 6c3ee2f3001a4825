#pragma once

#include "settings/sharedmodels.h"

#include <QtGlobal>

namespace parlendo {

// Tells what kind of application a process is, to shape the correction of its text. The session
// asks it for the focused process; SceneDetector answers it.
class SceneDetection {
public:
    virtual ~SceneDetection() = default;

    virtual SceneType detectScene(qint64 processId) = 0;
};

}  // namespace parlendo
