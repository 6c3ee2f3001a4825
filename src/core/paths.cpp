/*
 * Builds each folder path from an XDG variable or a default under the home folder, reading the
 * environment again on every call.
 */
#include "paths.h"

#include <QDir>

namespace parlendo::AppPaths {

namespace {
QString xdgHome(const char *variable, const char *fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))  // XDG: relative values are ignored
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}
}  // namespace

// With XDG_DATA_HOME unset and the home /home/u, this gives
// /home/u/.local/share/com.dev.ParlendoAi.
QString dataDir() { return xdgHome("XDG_DATA_HOME", ".local/share") + QLatin1Char('/') + QLatin1String(kAppFolder); }
QString configDir() { return xdgHome("XDG_CONFIG_HOME", ".config") + QLatin1Char('/') + QLatin1String(kAppFolder); }
QString cacheDir() { return xdgHome("XDG_CACHE_HOME", ".cache") + QLatin1Char('/') + QLatin1String(kAppFolder); }
// Without the app folder, since desktops look for autostart entries directly here.
QString autostartDir() { return xdgHome("XDG_CONFIG_HOME", ".config") + QStringLiteral("/autostart"); }

}  // namespace parlendo::AppPaths
