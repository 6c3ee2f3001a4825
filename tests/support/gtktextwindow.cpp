#include "gtktextwindow.h"

#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>

namespace parlendo::test {

namespace {

constexpr int kWaitMs = 10000;
// The fixture's lines come once it is ready: a GTK process started on a busy machine, on an
// XWayland its first client wakes, can take longer than kWaitMs to show its window.
constexpr int kFixtureLineMs = 45000;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The reply, or null when the request failed. Windows of other clients come and go while we look
// at them (a Qt Quick application makes and drops helper windows as it starts): an error for a
// window gone meanwhile is an answer here, where Xlib's default handler ends the process, as it
// does xdotool's search.
template <typename Cookie, typename ReplyFunction>
auto fetch(xcb_connection_t *connection, Cookie cookie, ReplyFunction replyFunction)
{
    xcb_generic_error_t *error = nullptr;
    auto *reply = replyFunction(connection, cookie, &error);
    std::free(error);
    return XcbReply<std::remove_pointer_t<decltype(reply)>>(reply, &std::free);
}

// The windows of the X server named by DISPLAY, over a connection of our own.
class XWindows {
public:
    XWindows() : m_connection(xcb_connect(nullptr, &m_screen), &xcb_disconnect)
    {
        if (xcb_connection_has_error(m_connection.get()))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
        for (int i = 0; i < m_screen && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8String = atom("UTF8_STRING");
    }

    bool isConnected() const { return m_root != XCB_WINDOW_NONE; }

    // The first viewable window of that title, anywhere in the tree; none while there is none.
    xcb_window_t viewableWindowNamed(const QString &title) const
    {
        std::deque<xcb_window_t> pending{m_root};
        while (!pending.empty()) {
            const xcb_window_t window = pending.front();
            pending.pop_front();
            if (window != m_root && name(window) == title && isViewable(window))
                return window;
            auto tree = fetch(m_connection.get(), xcb_query_tree(m_connection.get(), window), xcb_query_tree_reply);
            if (tree) {
                const xcb_window_t *children = xcb_query_tree_children(tree.get());
                pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        return XCB_WINDOW_NONE;
    }

    // Gives the window the input focus; false when the server refused (the window unmapped or
    // gone meanwhile).
    bool focus(xcb_window_t window) const
    {
        xcb_connection_t *connection = m_connection.get();
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
        std::free(error);
        return error == nullptr;
    }

    xcb_window_t inputFocus() const
    {
        auto focus = fetch(m_connection.get(), xcb_get_input_focus(m_connection.get()), xcb_get_input_focus_reply);
        return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        auto reply =
            fetch(m_connection.get(), xcb_intern_atom(m_connection.get(), 0, uint16_t(std::strlen(name)), name),
                  xcb_intern_atom_reply);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QString name(xcb_window_t window) const
    {
        for (const auto &[property, type] : {std::pair{m_netWmName, m_utf8String},
                                             std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_ANY)}}) {
            auto reply =
                fetch(m_connection.get(), xcb_get_property(m_connection.get(), 0, window, property, type, 0, 256),
                      xcb_get_property_reply);
            if (reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0) {
                return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                         xcb_get_property_value_length(reply.get()));
            }
        }
        return {};
    }

    bool isViewable(xcb_window_t window) const
    {
        auto attributes = fetch(m_connection.get(), xcb_get_window_attributes(m_connection.get(), window),
                                xcb_get_window_attributes_reply);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    int m_screen = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
};

}  // namespace

bool runToEnd(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // why a helper failed
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    return finished.wait(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool focusWindowNamed(const QString &title)
{
    const XWindows windows;
    if (!windows.isConnected())
        return false;
    // Only a mapped window can take the focus: a client may report itself shown before the server
    // has mapped its window, so this waits for a viewable one, and asks again if it goes meanwhile.
    return QTest::qWaitFor(
        [&] {
            const xcb_window_t window = windows.viewableWindowNamed(title);
            return window != XCB_WINDOW_NONE && windows.focus(window) && windows.inputFocus() == window;
        },
        kWaitMs);
}

GtkTextWindow::GtkTextWindow(const QString &title, Field field) : m_title(title)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(PARLENDO_FIXTURES_DIR "/gtk3_text_window.py"), title,
                     field == Field::password ? QStringLiteral("password") : QStringLiteral("text")});
}

GtkTextWindow::~GtkTextWindow()
{
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

std::optional<QRect> GtkTextWindow::focus()
{
    m_failure.clear();
    if (!readLine().startsWith("shown"))
        return fail(QStringLiteral("the window never said it was shown"));
    if (!focusWindowNamed(m_title))
        return fail(QStringLiteral("no window named %1 took the focus").arg(m_title));
    return focusedFrame();
}

std::optional<QRect> GtkTextWindow::awaitFocus()
{
    m_failure.clear();
    if (!readLine().startsWith("shown"))
        return fail(QStringLiteral("the window never said it was shown"));
    return focusedFrame();
}

std::optional<QRect> GtkTextWindow::focusedFrame()
{
    const QList<QByteArray> words = readLine().trimmed().split(' ');
    if (words.size() != 5 || words.at(0) != "frame")
        return fail(QStringLiteral("the field never reported taking the focus"));
    return QRect(words.at(1).toInt(), words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt());
}

std::optional<QString> GtkTextWindow::currentText()
{
    m_process.write("report-text\n");
    // Lines the fixture printed before (its readiness, its frame) come first.
    for (QByteArray line = readLine(); !line.isEmpty(); line = readLine()) {
        if (line.startsWith("text-now "))
            return QString::fromUtf8(line.mid(9).chopped(line.endsWith('\n') ? 1 : 0));
    }
    return std::nullopt;
}

QByteArray GtkTextWindow::readLine()
{
    QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                    kFixtureLineMs);
    return m_process.canReadLine() ? m_process.readLine() : QByteArray();
}

std::nullopt_t GtkTextWindow::fail(const QString &what)
{
    m_failure = what;
    if (m_process.state() != QProcess::NotRunning)
        return std::nullopt;
    m_failure += m_process.exitStatus() == QProcess::NormalExit && m_process.error() == QProcess::UnknownError
                     ? QStringLiteral(" (the fixture exited with code %1)").arg(m_process.exitCode())
                     : QStringLiteral(" (the fixture failed: %1)").arg(m_process.errorString());
    return std::nullopt;
}

}  // namespace parlendo::test
