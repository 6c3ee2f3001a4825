/*
 * Hosts one QML item in a transparent, frameless window and talks to the X server through xcb for
 * desktop, taskbar and focus matters. The constructor fixes the surface format and creates the
 * native window, setContent() puts the loaded item into it, and resizeEvent() keeps the item's
 * size and the mask in step with the window. showPanel() depends on its order: mask and window
 * manager properties, then mapping and raising, then the user time, and activation last. A loss of
 * activation is checked against the X server before deactivated() goes out. Without an X11
 * connection the xcb steps do nothing.
 */
#include "translator/translatorpanelwindow.h"

#include "platform/overlay/linux/quickoverlaywindows.h"
#include "translator/panelfitting.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSurfaceFormat>

#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace parlendo {

namespace {

// The EWMH value that puts a window on every desktop when used as its _NET_WM_DESKTOP.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// Null when there is no application object or Qt isn't running on X11, so the window's methods
// test it before sending a request.
xcb_connection_t *xcbConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // Waits for the server's reply, one round trip for each name. The 0 is only_if_exists: an atom
    // that doesn't exist yet is created.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    // The reply is allocated by xcb and freed by the caller, so the atom is copied out first. A
    // failed request gives XCB_ATOM_NONE.
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The desktop the user is on (_NET_CURRENT_DESKTOP on the root window); 0 when unknown.
quint32 currentDesktop(xcb_connection_t *connection)
{
    const xcb_atom_t name = atom(connection, "_NET_CURRENT_DESKTOP");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, rootWindow(connection), name, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    quint32 desktop = 0;
    // A property that isn't set still gives a reply, but with no value. The length test keeps the
    // read inside the reply and leaves the desktop at 0.
    if (reply && xcb_get_property_value_length(reply) >= 4)
        desktop = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return desktop;
}

// Joins two crossing bars and four corner circles. A 100 by 60 rect with radius 16 gives bars of
// 68 by 60 and 100 by 28, and circles 32 wide.
QRegion roundedRegion(const QRect &rect, int radius)
{
    const int d = 2 * radius;
    QRegion region(rect.adjusted(radius, 0, -radius, 0));
    region += QRegion(rect.adjusted(0, radius, 0, -radius));
    region += QRegion(QRect(rect.left(), rect.top(), d, d), QRegion::Ellipse);
    // QRect::right() and bottom() name the last pixel inside the rect, hence the + 1. At width 100
    // right() is 99, so the circle starts at 68 and ends exactly on pixel 99.
    region += QRegion(QRect(rect.right() - d + 1, rect.top(), d, d), QRegion::Ellipse);
    region += QRegion(QRect(rect.left(), rect.bottom() - d + 1, d, d), QRegion::Ellipse);
    region += QRegion(QRect(rect.right() - d + 1, rect.bottom() - d + 1, d, d), QRegion::Ellipse);
    return region;
}

}  // namespace

TranslatorPanelWindow::TranslatorPanelWindow(QQmlEngine &engine) : m_engine(engine)
{
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);  // before the native window exists, so X gives it an ARGB visual
    setMinimumSize(PanelFitting::kMinimumSize.toSize());
    resize(PanelFitting::kInitialSize.toSize());
    create();
    connect(this, &QWindow::activeChanged, this, [this] {
        // Becoming active and losing activation while hidden aren't reported; only a loss while
        // shown goes on.
        if (isActive() || !isVisible())
            return;
        if (holdsInputFocus()) {
            // Qt let a focus-out from the window manager's handling of the new window stand,
            // though the X server still gives the panel the keyboard: the server decides.
            QWindowSystemInterface::handleWindowActivated(this, Qt::ActiveWindowFocusReason);
            return;
        }
        emit deactivated();
    });
}

// setParentItem() makes a visual child without passing on QObject ownership, so the window deletes
// the item itself. The QPointer is null if the item has already gone.
TranslatorPanelWindow::~TranslatorPanelWindow() { delete m_content; }

void TranslatorPanelWindow::setContent(const QUrl &source, const QVariantMap &properties)
{
    // The old item goes before the new file loads, so a failed load leaves the window empty.
    delete m_content;
    QQmlComponent component(&m_engine, source);
    // Initial properties are set during creation, which is what lets the file declare required
    // properties.
    QObject *object = component.createWithInitialProperties(properties);
    m_content = qobject_cast<QQuickItem *>(object);
    if (!m_content) {
        // Also reached when the file loads but its root isn't a QQuickItem: the cast gives null
        // while the object exists and has to be deleted.
        delete object;
        std::fprintf(stderr, "translator: %s did not load: %s\n", qPrintable(source.toString()),
                     qPrintable(component.errorString()));
        return;
    }
    m_content->setParentItem(contentItem());
    // The width is set at once because the implicit height can depend on it, as with wrapped text;
    // contentHeight() is then meaningful before the first resize.
    m_content->setWidth(width());
}

// Uses the implicit height, since resizeEvent() forces the item's actual height to the window's
// and would only echo the current size. Without content the window's own height asks for no
// change.
qreal TranslatorPanelWindow::contentHeight() const { return m_content ? m_content->implicitHeight() : height(); }

void TranslatorPanelWindow::resizeEvent(QResizeEvent *event)
{
    QQuickWindow::resizeEvent(event);
    if (m_content) {
        m_content->setWidth(width());
        m_content->setHeight(height());
    }
    updateMask();
    emit resized(size());
}

void TranslatorPanelWindow::showPanel(bool pinned, quint32 userTime)
{
    // Asked again on each show, as a compositing manager can start or stop in between. Resizes
    // until the next show use the stored answer.
    m_compositor = isCompositorRunning();
    updateMask();
    // A hidden window gets its properties written directly, to be read when it is mapped; a
    // visible one has to ask the window manager.
    if (!isVisible()) {
        markSkipTaskbarAndPager();
        setDesktop(pinned);
    } else {
        applyPinned(pinned);
    }
    show();
    raise();
    // Has to come before requestActivate(), or the activation would be requested with the older
    // time.
    claimUserTime(userTime);
    requestActivate();
}

bool TranslatorPanelWindow::holdsInputFocus() const
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return false;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool held = reply && reply->focus == xcb_window_t(winId());
    std::free(reply);
    return held;
}

void TranslatorPanelWindow::updateMask()
{
    // An empty region removes the mask and leaves the corners to the transparent surface. The mask
    // doesn't follow the window's size, so it is built again on each resize.
    setMask(m_compositor ? QRegion() : roundedRegion(QRect(QPoint(), size()), int(kCornerRadius)));
}

void TranslatorPanelWindow::markSkipTaskbarAndPager()
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return;
    // Written while unmapped; Qt merges its own states (above) into this property when it maps.
    const xcb_atom_t states[] = {atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // Replacing the whole list keeps repeated shows from piling up duplicate entries.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), atom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(connection);
}

void TranslatorPanelWindow::setDesktop(bool pinned)
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return;
    // Unpinned windows get a concrete number, so the value from an earlier pinned show doesn't
    // keep them on every desktop.
    const quint32 desktop = pinned ? kAllDesktops : currentDesktop(connection);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(connection);
}

void TranslatorPanelWindow::applyPinned(bool pinned)
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection || !isVisible())
        return setDesktop(pinned);
    // A mapped window moves desktops by asking the window manager.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(winId());
    message.type = atom(connection, "_NET_WM_DESKTOP");
    message.data.data32[0] = pinned ? kAllDesktops : currentDesktop(connection);
    message.data.data32[1] = 2;  // from a pager-like source: the user's own request
    // EWMH has such requests sent to the root window with these two masks, which is how they reach
    // the window manager.
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

void TranslatorPanelWindow::claimUserTime(quint32 time)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!time || !native || !xcbConnection())
        return;
    for (const char *function : {"setapptime", "setappusertime"}) {
        using SetTime = void (*)(QScreen *, quint32);
        // Registered under the generic screen-function type; its real signature takes the time.
        const auto generic = reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen(function));
        // Null when the platform plugin offers no function of that name; that step is then
        // skipped.
        if (auto set = reinterpret_cast<SetTime>(generic))
            set(screen(), time);
    }
}

}  // namespace parlendo
