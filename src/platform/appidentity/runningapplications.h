#pragma once

#include <QString>

#include <optional>

namespace parlendo {

// An application as scene detection and the session see it.
struct RunningApplication {
    qint64 pid = 0;
    // Stable identifier: the desktop entry id ("org.gnome.Terminal", "code"), else the window's
    // WM_CLASS class; empty when neither is known.
    QString identifier;
    // Display name: the desktop entry's Name, else WM_CLASS, else the process's command name.
    QString name;

    friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
};

// The running applications of the desktop. GUI thread; answers synchronously and quickly (local
// window-system and file reads only).
class RunningApplications {
public:
    virtual ~RunningApplications() = default;

    // The application of a process id; nothing when no such process runs.
    virtual std::optional<RunningApplication> application(qint64 pid) const = 0;
    // The process owning the active window; nothing when the window system does not say.
    virtual std::optional<qint64> activeWindowPid() const = 0;
};

}  // namespace parlendo
