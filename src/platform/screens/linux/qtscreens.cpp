/*
 * Reports Qt's screens and pointer, and asks the X server which window is active to find the main
 * display. mainScreenIndex() takes that window's centre in root pixels and looks for it in each
 * screen's nativeFrame(), which uses the same units. The xcb requests block until answered, on a
 * connection that Qt owns and that must not be closed here.
 */
#include "platform/screens/linux/qtscreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace parlendo {

namespace {

// xcb allocates replies with malloc, so they are released with free, not delete.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the reply to a request already sent. A failed request gives a null reply, which
// callers have to test; the error's details are freed unread.
template <typename Cookie, typename ReplyFunction>
auto fetch(ReplyFunction replyFunction, xcb_connection_t *connection, Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    auto *reply = replyFunction(connection, cookie, &error);
    std::free(error);
    return XcbReply<std::remove_pointer_t<decltype(reply)>>(reply, &std::free);
}

xcb_window_t activeWindow(xcb_connection_t *connection, xcb_window_t root)
{
    static const char name[] = "_NET_ACTIVE_WINDOW";
    // The 1 asks for the atom only if it already exists, else the answer is XCB_ATOM_NONE. The
    // length leaves out the terminating null.
    auto atom = fetch(xcb_intern_atom_reply, connection, xcb_intern_atom(connection, 1, sizeof name - 1, name));
    if (atom && atom->atom != XCB_ATOM_NONE) {
        auto property = fetch(xcb_get_property_reply, connection,
                              xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1));
        // A missing property still gets a reply, but with another type and no data. A property
        // that holds 0 is returned as it is, without asking for the focus.
        if (property && property->type == XCB_ATOM_WINDOW && property->format == 32
            && xcb_get_property_value_length(property.get()) >= 4)
            return *static_cast<const xcb_window_t *>(xcb_get_property_value(property.get()));
    }
    auto focus = fetch(xcb_get_input_focus_reply, connection, xcb_get_input_focus(connection));
    // Pointer-root is a focus mode, not a window id.
    if (!focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return XCB_WINDOW_NONE;
    return focus->focus;
}

// The centre of the active window in root pixels; nothing without one.
std::optional<QPoint> activeWindowCentre()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = activeWindow(connection, root);
    if (window == XCB_WINDOW_NONE || window == root)
        return std::nullopt;
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame, so the corner is translated to the root separately.
    auto geometry = fetch(xcb_get_geometry_reply, connection, xcb_get_geometry(connection, window));
    auto origin =
        fetch(xcb_translate_coordinates_reply, connection, xcb_translate_coordinates(connection, window, root, 0, 0));
    if (!geometry || !origin)
        return std::nullopt;
    // An 800x600 window at (100, 50) gives (500, 350).
    return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
}

}  // namespace

QList<ScreenInfo> QtScreens::screens() const
{
    QList<ScreenInfo> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    return result;
}

std::optional<int> QtScreens::mainScreenIndex() const
{
    const QList<ScreenInfo> all = screens();
    if (all.isEmpty())
        return std::nullopt;
    if (const std::optional<QPoint> centre = activeWindowCentre()) {
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).nativeFrame().contains(*centre))
                return i;
        }
    }
    // indexOf() gives -1 without a primary screen; index 0 is valid because the list is not empty.
    const int primary = QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
    return primary >= 0 ? primary : 0;
}

QPoint QtScreens::cursorPosition() const { return QCursor::pos(); }

}  // namespace parlendo
