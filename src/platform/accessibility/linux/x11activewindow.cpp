#include "platform/accessibility/linux/x11activewindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace parlendo {

namespace {

// Reply owned by unique_ptr; xcb hands replies and errors out with malloc.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for a reply; an error is dropped here rather than left to pile up in the event queue,
// which nobody reads on this connection.
template <typename Cookie, typename ReplyFunction>
auto fetch(ReplyFunction replyFunction, xcb_connection_t *connection, Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    auto *reply = replyFunction(connection, cookie, &error);
    std::free(error);
    return XcbReply<std::remove_pointer_t<decltype(reply)>>(reply, &std::free);
}

constexpr int kMaxAncestors = 16;  // deeper means a loop or a server gone strange

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    auto reply = fetch(xcb_intern_atom_reply, connection,
                       xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first 32-bit item of a window property, if the window has it.
std::optional<quint32> cardinalProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type)
{
    auto reply =
        fetch(xcb_get_property_reply, connection, xcb_get_property(connection, 0, window, property, type, 0, 1));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

}  // namespace

void X11ActiveWindow::ConnectionClose::operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }

X11ActiveWindow::X11ActiveWindow() = default;
X11ActiveWindow::~X11ActiveWindow() = default;

std::optional<qint64> X11ActiveWindow::processId()
{
    if (!connect())
        return std::nullopt;
    const std::optional<quint32> active = activeWindow();
    return active ? processIdOfWindowOrAncestor(*active) : std::nullopt;
}

std::optional<quint64> X11ActiveWindow::window()
{
    if (!connect())
        return std::nullopt;
    // The input focus, not the window manager's answer: keys go where the focus is, and a window
    // manager names the new active window only after it moved the focus there.
    const std::optional<quint32> focus = inputFocus();
    if (!focus)
        return std::nullopt;
    // The focus may sit on a window inside the application's top-level one.
    return topLevelAncestor(*focus);
}

bool X11ActiveWindow::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection.get()))
        return true;
    int screenNumber = 0;
    m_connection.reset(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(m_connection.get())) {
        m_connection.reset();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_activeWindowAtom = internAtom(m_connection.get(), "_NET_ACTIVE_WINDOW");
    m_pidAtom = internAtom(m_connection.get(), "_NET_WM_PID");
    return true;
}

// The input focus first: the window and the process are then told from the same window, and a
// window manager updates its _NET_ACTIVE_WINDOW only after it moved the focus (a stale one also
// outlives a window manager that quit). Its answer serves where the focus names no window.
std::optional<quint32> X11ActiveWindow::activeWindow()
{
    if (const std::optional<quint32> focus = inputFocus())
        return focus;
    return activeWindowProperty();
}

std::optional<quint64> X11ActiveWindow::focusedManagedWindow()
{
    const std::optional<quint64> focused = window();
    if (!focused)
        return std::nullopt;
    const std::optional<quint32> active = activeWindowProperty();
    return active && topLevelAncestor(*active) == focused ? focused : std::nullopt;
}

std::optional<quint32> X11ActiveWindow::activeWindowProperty()
{
    xcb_connection_t *connection = m_connection.get();
    auto property = fetch(xcb_get_property_reply, connection,
                          xcb_get_property(connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1));
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32
        || xcb_get_property_value_length(property.get()) < 4)
        return std::nullopt;
    const quint32 window = *static_cast<const quint32 *>(xcb_get_property_value(property.get()));
    return window != XCB_WINDOW_NONE ? std::optional(window) : std::nullopt;
}

std::optional<quint32> X11ActiveWindow::inputFocus()
{
    xcb_connection_t *connection = m_connection.get();
    auto focus = fetch(xcb_get_input_focus_reply, connection, xcb_get_input_focus(connection));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == m_root)
        return std::nullopt;
    return focus->focus;
}

std::optional<qint64> X11ActiveWindow::processIdOfWindowOrAncestor(quint32 window)
{
    xcb_connection_t *connection = m_connection.get();
    for (int depth = 0; depth < kMaxAncestors && window != XCB_WINDOW_NONE && window != m_root; ++depth) {
        if (const auto pid = cardinalProperty(connection, window, m_pidAtom, XCB_ATOM_CARDINAL); pid && *pid > 0)
            return qint64(*pid);
        auto tree = fetch(xcb_query_tree_reply, connection, xcb_query_tree(connection, window));
        if (!tree)
            return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<quint32> X11ActiveWindow::topLevelAncestor(quint32 window)
{
    xcb_connection_t *connection = m_connection.get();
    for (int depth = 0; depth < kMaxAncestors; ++depth) {
        // An error (the window gone meanwhile) answers nothing, as no reply does.
        auto tree = fetch(xcb_query_tree_reply, connection, xcb_query_tree(connection, window));
        if (!tree || tree->root != m_root)
            return std::nullopt;
        if (tree->parent == m_root)
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

}  // namespace parlendo
