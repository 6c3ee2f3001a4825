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
    static const QStringList refused{QStringLiteral("denied"), QStringLiteral("ended"), QStringLiteral("timeout")};
    if (refused.contains(reason))
        return {{}, QStringLiteral("portal-refused")};
    if (reason == QLatin1String("closed"))
        return {{}, QStringLiteral("portal-closed")};
    return {{}, QStringLiteral("portal-missing")};
}

}  // namespace parlendo
