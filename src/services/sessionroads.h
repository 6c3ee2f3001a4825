#pragma once

#include "platform/desktopsession/desktopsession.h"
#include "platform/keyinjection/portal/portalkeyinjector.h"

namespace parlendo {

// What the keys road of a GNOME session answers, from its remote desktop portal session.
RoadAvailability portalKeysRoad(PortalKeyInjector::State state, const QString &reason);
// What a key road that connects at once (KWin's fake input, a wlroots virtual keyboard) answers,
// from how its connection went.
RoadAvailability openedKeysRoad(const Result<void> &opened, const QString &carrier);

}  // namespace parlendo
