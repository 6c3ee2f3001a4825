#pragma once

#include "platform/appidentity/desktopentryindex.h"
#include "platform/appidentity/runningapplications.h"

#include <QString>

#include <optional>

namespace parlendo {

// A window's WM_CLASS property: instance name and class name.
struct WindowClass {
    QString instance;
    QString className;
};

// Puts a process's identity together from what the window system and /proc tell about it:
// identifier = the desktop entry's id, else WM_CLASS (class, then instance), else empty;
// name = the desktop entry's Name, else WM_CLASS, else `command` (/proc/<pid>/comm). Without a
// window the command name is tried as a desktop entry id.
RunningApplication identifyApplication(qint64 pid, const std::optional<WindowClass> &windowClass,
                                       const QString &command, const DesktopEntryIndex &entries);

// /proc/<pid>/comm without its line feed; nothing when no such process is visible.
std::optional<QString> processCommand(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

}  // namespace parlendo
