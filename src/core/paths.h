#pragma once

#include <QString>

namespace parlendo {

// Where the app keeps its files: "com.dev.ParlendoAi" under the XDG data, config and cache homes
// ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME, each defaulting as XDG says). Tests point
// those variables at temporary folders. The folders are not created here.
namespace AppPaths {
inline constexpr char kAppFolder[] = "com.dev.ParlendoAi";

QString dataDir();    // models, history store
QString configDir();  // defaults.json
QString cacheDir();
QString autostartDir();  // $XDG_CONFIG_HOME/autostart
}  // namespace AppPaths

}  // namespace parlendo
