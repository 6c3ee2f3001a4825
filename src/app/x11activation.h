#pragma once

#include <QByteArray>
#include <QWindow>

#include <optional>

namespace parlendo {

// Startup ids carry the X server time of the user's action after "_TIME" (startup-notification
// rules); a window manager lets a window come forward for an action newer than the focused
// window's last input.
std::optional<quint32> startupIdTime(const QByteArray &startupId);

// A startup id stamped with the X server's time now; empty without an X display.
QByteArray makeStartupId();

// Asks the window manager to activate the window for a user action at `timestamp`
// (_NET_ACTIVE_WINDOW from an application). Does nothing off X11.
void requestX11Activation(const QWindow &window, quint32 timestamp);

}  // namespace parlendo
