/*
 * Maps a SceneType to the word that is logged and cached; general, and a value matching no case,
 * share the final return.
 */
#include "correction/scenename.h"

namespace parlendo {

QString sceneName(SceneType scene)
{
    switch (scene) {
    case SceneType::coding:
        return QStringLiteral("coding");
    case SceneType::writing:
        return QStringLiteral("writing");
    case SceneType::email:
        return QStringLiteral("email");
    case SceneType::chat:
        return QStringLiteral("chat");
    case SceneType::search:
        return QStringLiteral("search");
    case SceneType::general:
        break;
    }
    return QStringLiteral("general");
}

}  // namespace parlendo
