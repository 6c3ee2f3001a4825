#pragma once

#include "platform/appidentity/frontwindowsource.h"

#include <QtGlobal>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace parlendo {

// The window the user works in and the process that owns it: the window holding the X input focus
// (or, where the focus names no window, the window manager's _NET_ACTIVE_WINDOW); its process is
// the _NET_WM_PID of that window or of the nearest ancestor that has one. Uses an X connection of its
// own (the display named by DISPLAY, reopened after a failure); a window that vanishes meanwhile
// only answers nothing.
class X11ActiveWindow final : public FrontWindowSource {
public:
    X11ActiveWindow();
    ~X11ActiveWindow() override;

    // Nothing when there is no X server, no active window, or the window names no process.
    std::optional<qint64> processId() override;
    // The top-level window (child of the root) that holds the input focus, where keys go; nothing
    // when there is no X server or no such window.
    std::optional<quint64> window() override;
    // The top-level window holding the input focus when the window manager also names it active;
    // nothing when the focus sits on a window of the window manager's own, as under XWayland
    // while a native Wayland window is in front.
    std::optional<quint64> focusedManagedWindow();

private:
    struct ConnectionClose {
        void operator()(xcb_connection_t *connection) const;
    };

    bool connect();
    std::optional<quint32> activeWindow();
    std::optional<quint32> activeWindowProperty();
    std::optional<quint32> inputFocus();
    std::optional<qint64> processIdOfWindowOrAncestor(quint32 window);
    std::optional<quint32> topLevelAncestor(quint32 window);

    std::unique_ptr<xcb_connection_t, ConnectionClose> m_connection;
    quint32 m_root = 0;
    quint32 m_activeWindowAtom = 0;
    quint32 m_pidAtom = 0;
};

}  // namespace parlendo
