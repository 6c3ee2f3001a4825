#pragma once

#include <QString>

namespace parlendo {

// Whether an application is a terminal emulator, by any name a desktop session gives it: the
// WM_CLASS of its X11 window, the app_id of its Wayland window (sway tells it), its desktop entry
// id (with or without ".desktop"), or the name AT-SPI or /proc gives its process. Case is ignored,
// and a reverse-domain id is told by its last part ("org.codeberg.dnkl.foot"). Any name with
// "terminal" in it counts, as the desktops' own terminals all carry it.
bool isTerminalApplication(const QString &name);

}  // namespace parlendo
