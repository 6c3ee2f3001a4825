#pragma once

#include "interfacelanguage.h"
#include "platform/desktopsession/desktopsession.h"

#include <QString>

namespace parlendo {

// A road's name in the interface language ("Hotkey", "Clipboard", …).
QString desktopRoadTitle(DesktopRoad road, AppSupportedLocale locale);
// Whether the road works in this session, and if not, why and what the user can do, in the
// interface language; a road that works with something to know about says that too.
QString desktopRoadStatusText(const DesktopSession &session, DesktopRoad road, AppSupportedLocale locale);
// Whether the road works but its status text tells more than that.
bool desktopRoadHasNote(const DesktopSession &session, DesktopRoad road);
// What the user can do instead while the road does not work, in the interface language, and the
// command that advice is about: for the hotkey, a desktop shortcut that runs the program (as
// shortcutProgram() names it) with --toggle. Empty for a road that works or offers no such way round.
QString desktopRoadAdvice(const DesktopSession &session, DesktopRoad road, AppSupportedLocale locale);
QString desktopRoadCommand(const DesktopSession &session, DesktopRoad road,
                           const QString &program = QStringLiteral("parlendoai"));
// How a desktop shortcut's command names the app's executable: "parlendoai" where the search path
// finds this very file, else its full path, quoted for the shell where it needs it (a build's own
// binary, which is on no search path).
QString shortcutProgram(const QString &executable);
// The road's icon in the app's symbol set.
QString desktopRoadSymbol(DesktopRoad road);

}  // namespace parlendo
