/*
 * Reads the time out of startup ids, makes new ids and sends activation requests through Xlib. The
 * two functions that talk to the server each open their own connection and close it on return, so
 * nothing is kept between calls. A time read by startupIdTime can be passed on as the timestamp of
 * requestX11Activation.
 */
#include "app/x11activation.h"

#include <QCoreApplication>
#include <QGuiApplication>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace parlendo {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

std::optional<quint32> startupIdTime(const QByteArray &startupId)
{
    // The last "_TIME" counts, so "a_TIMEb_TIME42" gives 42. All that follows it must be a number
    // that fits 32 bits, or the conversion fails.
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    // Zero is X's CurrentTime, not a real moment, so it counts as no time.
    if (!ok || time == 0)
        return std::nullopt;
    return time;
}

QByteArray makeStartupId()
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return {};
    // The server stamps a property change with its time; a zero-size window is enough to see it.
    Display *d = display.get();
    XSetWindowAttributes attributes = {};
    // Selected before the property changes; without it no event would come and XWindowEvent below
    // would block.
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    const Atom atom = XInternAtom(d, "_PARLENDO_TIMESTAMP", False);
    const unsigned char nothing = 0;
    XChangeProperty(d, window, atom, XA_STRING, 8, PropModeReplace, &nothing, 0);
    XEvent event;
    XWindowEvent(d, window, PropertyChangeMask, &event);
    XDestroyWindow(d, window);
    return QByteArray("parlendoai-") + QByteArray::number(QCoreApplication::applicationPid()) + "_TIME"
           + QByteArray::number(static_cast<quint32>(event.xproperty.time));
}

void requestX11Activation(const QWindow &window, quint32 timestamp)
{
    // Having a display is not enough: under Wayland, XWayland may answer although winId() names no
    // X window.
    if (!onX11())
        return;
    const DisplayPtr display = openDisplay();
    if (!display)
        return;
    Display *d = display.get();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window.winId());
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = static_cast<long>(timestamp);
    event.xclient.data.l[2] = 0;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

}  // namespace parlendo
