#pragma once

#include "settings/sharedmodels.h"

#include <QString>

namespace parlendo {

// The scene's case name ("coding", "writing", "email", "chat", "search", "general"): what log
// lines show and what the scene cache stores.
QString sceneName(SceneType scene);

}  // namespace parlendo
