/*
 * Turns the state of a key connection into a RoadAvailability: a working road fills the first
 * value with its carrier, and any other outcome fills the second with a reason code.
 */
#include "services/sessionroads.h"

namespace parlendo {

RoadAvailability portalKeysRoad(PortalKeyInjector::State state, const QString &reason)
{
    switch (state) {
    case PortalKeyInjector::State::started:
        return {QStringLiteral("portal"), {}};
    case PortalKeyInjector::State::idle:
    case PortalKeyInjector::State::starting:
        return {{}, QStringLiteral("portal-waiting")};
    case PortalKeyInjector::State::unavailable:
        break;
    }
    // The unavailable state ends up here. "timeout" gives "portal-refused", while a reason that
    // matches neither test, an empty one included, gives "portal-missing".
    static const QStringList refused{QStringLiteral("denied"), QStringLiteral("ended"), QStringLiteral("timeout")};
    if (refused.contains(reason))
        return {{}, QStringLiteral("portal-refused")};
    if (reason == QLatin1String("closed"))
        return {{}, QStringLiteral("portal-closed")};
    return {{}, QStringLiteral("portal-missing")};
}

RoadAvailability openedKeysRoad(const Result<void> &opened, const QString &carrier)
{
    if (opened)
        return {carrier, {}};
    // KWin offers fake input only to programs whose installed desktop entry asks for it.
    if (opened.error().code == QLatin1String("keyinjection.no-fake-input"))
        return {{}, QStringLiteral("fake-input-refused")};
    // Any other error code ends here, so its detail is not passed on.
    return {{}, QStringLiteral("no-key-road")};
}

}  // namespace parlendo
