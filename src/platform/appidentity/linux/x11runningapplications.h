#pragma once

#include "platform/appidentity/applicationidentity.h"
#include "platform/appidentity/desktopentryindex.h"
#include "platform/appidentity/frontwindowsource.h"
#include "platform/appidentity/runningapplications.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace parlendo {

// Running applications read from the X server over a connection of its own (never Qt's): the
// active window from _NET_ACTIVE_WINDOW, a process's window by _NET_WM_PID (the window manager's
// client list, else the window tree when no window manager runs), its WM_CLASS, and the desktop
// entries. Without a display, or for a process without a window, the answer comes from /proc
// alone. X errors (a window closing mid-lookup) end only that lookup. GUI thread.
class X11RunningApplications final : public RunningApplications {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11RunningApplications(DesktopEntryIndex entries = DesktopEntryIndex(),
                                    const QByteArray &displayName = {});
    ~X11RunningApplications() override;

    bool isConnected() const;
    // Where the active window is read from instead of _NET_ACTIVE_WINDOW (a Wayland session's
    // source, which sees native windows); null: X11 again. Must outlive this or be unset first.
    void setFrontWindow(FrontWindowSource *source) { m_frontWindow = source; }

    std::optional<RunningApplication> application(qint64 pid) const override;
    std::optional<qint64> activeWindowPid() const override;

private:
    using Window = std::uint32_t;

    std::optional<Window> activeWindow() const;
    std::optional<qint64> windowPid(Window window) const;
    std::optional<WindowClass> windowClass(Window window) const;
    std::optional<Window> findWindowOfPid(qint64 pid) const;
    std::optional<Window> searchWindowTree(qint64 pid) const;
    QList<Window> windowListProperty(Window window, std::uint32_t atom) const;

    struct ConnectionDeleter {
        void operator()(xcb_connection_t *connection) const;
    };
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
    Window m_root = 0;
    std::uint32_t m_activeWindowAtom = 0;
    std::uint32_t m_pidAtom = 0;
    std::uint32_t m_clientListAtom = 0;
    DesktopEntryIndex m_entries;
    FrontWindowSource *m_frontWindow = nullptr;
};

}  // namespace parlendo
