#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// The app is an X11 client: its key source, its override-redirect indicators and its key
// injection need an X server, which a Wayland session offers through XWayland. Qt would pick its
// Wayland platform there, so in a Wayland session (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY
// set) the answer is "xcb". Empty (Qt's own choice) when the user chose a platform
// (QT_QPA_PLATFORM, or -platform / --platform among `arguments`, the program name first), outside
// a Wayland session, and when no X display is set: xcb would only fail to start there.
std::optional<QString> chooseQtPlatform(const QProcessEnvironment &environment, const QStringList &arguments);

}  // namespace parlendo
