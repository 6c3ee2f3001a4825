#include "platform/overlay/linux/quickoverlaywindows.h"

#include <QGuiApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace parlendo {

namespace {

Qt::WindowFlags flagsFor(OverlayInput input)
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                            | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
    if (input == OverlayInput::clickThrough)
        flags |= Qt::WindowTransparentForInput;
    return flags;
}

xcb_connection_t *xcbConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// An atom keeps its number while the X server runs: each name costs one round trip per connection.
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    static xcb_connection_t *s_connection = nullptr;
    static QHash<QByteArray, xcb_atom_t> s_atoms;
    if (connection != s_connection) {
        s_connection = connection;
        s_atoms.clear();
    }
    if (const auto known = s_atoms.constFind(name); known != s_atoms.cend())
        return *known;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (atom != XCB_ATOM_NONE)
        s_atoms.insert(name, atom);
    return atom;
}

// wlroots compositors give the keyboard focus to an XWayland override-redirect window as it maps
// unless its type says it takes none, as a notification's does: without it an indicator would take
// the keys meant for the window in front.
void declareNotification(xcb_window_t window)
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return;
    const xcb_atom_t type = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t notification = internAtom(connection, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    if (type == XCB_ATOM_NONE || notification == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &notification);
    xcb_flush(connection);
}

}  // namespace

bool isCompositorRunning()
{
    // Qt follows the selection's owner through the server's XFixes events: asking it costs no
    // round trip to the X server, which a show at the hotkey press would otherwise wait for.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!native || !screen || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return native->nativeResourceForScreen(QByteArrayLiteral("compositingenabled"), screen) != nullptr;
}

QuickOverlayWindow::QuickOverlayWindow(QQmlEngine &engine, OverlayInput input)
    : m_engine(engine),
      m_window(std::make_unique<QQuickWindow>())
{
    m_window->setFlags(flagsFor(input));
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->create();
    declareNotification(xcb_window_t(m_window->winId()));
}

QuickOverlayWindow::~QuickOverlayWindow() = default;

void QuickOverlayWindow::setContent(const QUrl &source, const QVariantMap &properties)
{
    delete m_content;
    m_content = nullptr;
    QQmlComponent component(&m_engine, source);
    // Qt 6.4 crashes creating from a component that failed to load: check first.
    QObject *object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    m_content = qobject_cast<QQuickItem *>(object);
    if (!m_content) {
        delete object;
        std::fprintf(stderr, "overlay: %s did not load: %s\n", qPrintable(source.toString()),
                     qPrintable(component.errorString()));
        return;
    }
    QQuickItem *root = m_window->contentItem();
    m_content->setParentItem(root);
    m_content->setSize(root->size());
    QObject::connect(root, &QQuickItem::widthChanged, m_content, [this, root] { m_content->setWidth(root->width()); });
    QObject::connect(root, &QQuickItem::heightChanged, m_content,
                     [this, root] { m_content->setHeight(root->height()); });
}

void QuickOverlayWindow::setGeometry(const QRect &geometry) { m_window->setGeometry(geometry); }

QRect QuickOverlayWindow::geometry() const { return m_window->geometry(); }

void QuickOverlayWindow::setContentOpacity(qreal opacity) { m_window->contentItem()->setOpacity(opacity); }

qreal QuickOverlayWindow::contentOpacity() const { return m_window->contentItem()->opacity(); }

void QuickOverlayWindow::setMask(const QRegion &region)
{
    m_mask = region;
    applyMask();
}

void QuickOverlayWindow::keepComposited()
{
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return;
    const xcb_atom_t bypass = internAtom(connection, "_NET_WM_BYPASS_COMPOSITOR");
    const quint32 neverUnredirect = 2;
    if (bypass == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(m_window->winId()), bypass, XCB_ATOM_CARDINAL,
                        32, 1, &neverUnredirect);
    xcb_flush(connection);
}

void QuickOverlayWindow::showAndRaise()
{
    // A compositing manager may have started or stopped since the last show.
    m_compositor = isCompositorRunning();
    applyMask();
    m_window->show();
    m_window->raise();
}

void QuickOverlayWindow::hide() { m_window->hide(); }

bool QuickOverlayWindow::isVisible() const { return m_window->isVisible(); }

void QuickOverlayWindow::applyMask() { m_window->setMask(m_compositor ? QRegion() : m_mask); }

QuickOverlayWindows::QuickOverlayWindows() = default;

QuickOverlayWindows::~QuickOverlayWindows() = default;

std::unique_ptr<OverlayWindow> QuickOverlayWindows::create(OverlayInput input)
{
    // Made with the first window, at the first show of an indicator: the app's start-up has no use
    // for a second engine.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        // The app's QML modules live in its resources, each under its URI's path.
        m_engine->addImportPath(QStringLiteral("qrc:/"));
    }
    return std::make_unique<QuickOverlayWindow>(*m_engine, input);
}

}  // namespace parlendo
