#pragma once

#include "interfacelanguage.h"
#include "platform/desktopsession/desktopsession.h"

#include <QString>

namespace parlendo {

// A road's name in the interface language ("Hotkey", "Clipboard", …).
QString desktopRoadTitle(DesktopRoad road, AppSupportedLocale locale);
// Whether the road works in this session, and if not, why, in the interface language.
QString desktopRoadStatusText(const DesktopSession &session, DesktopRoad road, AppSupportedLocale locale);

}  // namespace parlendo
