/*
 * Tests an explicit user choice first, then requires both a Wayland session and an X display
 * before it overrides Qt's platform.
 */
#include "app/platformchoice.h"

namespace parlendo {

namespace {

// Starts at 1 to skip the program name and stops one short of the end, so a trailing -platform
// without a value is no choice.
bool namesPlatform(const QStringList &arguments)
{
    // Qt reads the value from the next argument and takes --platform for -platform.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            return true;
    }
    return false;
}

bool isWaylandSession(const QProcessEnvironment &environment)
{
    // Unset variables read as empty strings, so unset and empty count alike.
    return environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive)
               == 0
           || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

}  // namespace

std::optional<QString> chooseQtPlatform(const QProcessEnvironment &environment, const QStringList &arguments)
{
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() || namesPlatform(arguments))
        return std::nullopt;
    if (!isWaylandSession(environment) || environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return std::nullopt;
    return QStringLiteral("xcb");
}

}  // namespace parlendo
