#pragma once

#include "platform/desktopsession/desktopsession.h"
#include "platform/keyinjection/portal/portalkeyinjector.h"

namespace parlendo {

// What the keys road of a GNOME session answers, from its remote desktop portal session.
RoadAvailability portalKeysRoad(PortalKeyInjector::State state, const QString &reason);

}  // namespace parlendo
