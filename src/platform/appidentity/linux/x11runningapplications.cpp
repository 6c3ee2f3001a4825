/*
 * Identifies a process by joining what the X server knows about its window with the desktop
 * entries. application() reads the process's command, looks for a window with that pid (the active
 * one, then the client list, then the window tree), reads the window's class and passes everything
 * to identifyApplication(). The constructor opens the connection, finds the root window and looks
 * up the atoms once; without a connection or screen the pointer stays null and the window lookups
 * return nothing. Each X request waits for its reply before the next is sent.
 */
#include "platform/appidentity/linux/x11runningapplications.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace parlendo {

namespace {

// Bounds on the window-tree search, which only runs without a window manager (a bare X server,
// a kiosk session): deep enough for toolkit wrapper windows, small enough to stay quick.
constexpr int kMaxTreeDepth = 4;
// Counted over all levels together, so a very wide tree ends the search before the depth limit
// does.
constexpr int kMaxTreeWindows = 4096;

// xcb allocates replies with malloc, so they must be released with free, not delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using ReplyPtr = std::unique_ptr<T, FreeDeleter>;

// Fetches a reply; an X error (a window that vanished) becomes an empty reply.
template <typename T, typename Cookie, typename Fetch>
ReplyPtr<T> fetchReply(xcb_connection_t *connection, Cookie cookie, Fetch fetch)
{
    // xcb allocates the error and the caller owns it; after a successful request it is still null,
    // and freeing null does nothing.
    xcb_generic_error_t *error = nullptr;
    ReplyPtr<T> reply(fetch(connection, cookie, &error));
    std::free(error);
    return reply;
}

// maxWords counts 32-bit units: 1 reads 4 bytes, 256 up to 1024 bytes. A missing property still
// yields a reply, with format 0, and one of another type yields a reply without data, so callers
// check format and length as well as the pointer.
ReplyPtr<xcb_get_property_reply_t> getProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                               xcb_atom_t type, uint32_t maxWords)
{
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, maxWords);
    return fetchReply<xcb_get_property_reply_t>(connection, cookie, xcb_get_property_reply);
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 1 asks for existing atoms only: a name the server does not know gives XCB_ATOM_NONE
    // instead of being created.
    const auto cookie = xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
    auto reply = fetchReply<xcb_intern_atom_reply_t>(connection, cookie, xcb_intern_atom_reply);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

void X11RunningApplications::ConnectionDeleter::operator()(xcb_connection_t *connection) const
{
    xcb_disconnect(connection);
}

X11RunningApplications::X11RunningApplications(DesktopEntryIndex entries, const QByteArray &displayName)
    : m_entries(std::move(entries))
{
    int screenNumber = 0;
    m_connection.reset(xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber));
    // xcb_connect returns an object even when it fails, so the error state has to be asked. The
    // reset disconnects, which frees that object, and leaves the null that isConnected() tests.
    if (xcb_connection_has_error(m_connection.get())) {
        m_connection.reset();
        return;
    }
    // The screen number comes from the display name: ":0.1" gives 1, so the loop steps once. rem
    // falls to 0 when the number lies past the last screen.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        m_connection.reset();
        return;
    }
    m_root = screens.data->root;
    m_activeWindowAtom = internAtom(m_connection.get(), "_NET_ACTIVE_WINDOW");
    m_pidAtom = internAtom(m_connection.get(), "_NET_WM_PID");
    m_clientListAtom = internAtom(m_connection.get(), "_NET_CLIENT_LIST");
}

X11RunningApplications::~X11RunningApplications() = default;

bool X11RunningApplications::isConnected() const
{
    // A connection that opened well can break later, for instance when the X server exits, so its
    // state is asked each time.
    return m_connection && !xcb_connection_has_error(m_connection.get());
}

std::optional<RunningApplication> X11RunningApplications::application(qint64 pid) const
{
    const std::optional<QString> command = processCommand(pid);
    if (!command)
        return std::nullopt;
    // Stays empty when the process has no window or the window no class; identification then goes
    // on with the command.
    std::optional<WindowClass> wmClass;
    if (const auto window = findWindowOfPid(pid))
        wmClass = windowClass(*window);
    return identifyApplication(pid, wmClass, *command, m_entries);
}

std::optional<qint64> X11RunningApplications::activeWindowPid() const
{
    // A source set here replaces X altogether, so its empty answer is final. application() does
    // not use it: its search still starts from _NET_ACTIVE_WINDOW.
    if (m_frontWindow)
        return m_frontWindow->processId();
    const auto window = activeWindow();
    return window ? windowPid(*window) : std::nullopt;
}

std::optional<X11RunningApplications::Window> X11RunningApplications::activeWindow() const
{
    if (!isConnected() || m_activeWindowAtom == XCB_ATOM_NONE)
        return std::nullopt;
    const QList<Window> windows = windowListProperty(m_root, m_activeWindowAtom);
    // The property may be present and hold window 0, which means that no window is active.
    if (windows.isEmpty() || windows.first() == XCB_WINDOW_NONE)
        return std::nullopt;
    return windows.first();
}

std::optional<qint64> X11RunningApplications::windowPid(Window window) const
{
    if (!isConnected() || m_pidAtom == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply = getProperty(m_connection.get(), window, m_pidAtom, XCB_ATOM_CARDINAL, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return qint64(*static_cast<const uint32_t *>(xcb_get_property_value(reply.get())));
}

std::optional<WindowClass> X11RunningApplications::windowClass(Window window) const
{
    auto reply = getProperty(m_connection.get(), window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!reply || reply->format != 8)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return std::nullopt;
    // Two NUL-terminated strings: instance, then class (a client may omit the last NUL).
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    // The bytes of "xterm" NUL "XTerm" NUL split into "xterm", "XTerm" and an empty rest; without
    // the last NUL only the rest is missing. With a single string, value(1) gives an empty class
    // instead of reading past the list.
    const QList<QByteArray> parts = value.split('\0');
    WindowClass result;
    result.instance = QString::fromLocal8Bit(parts.value(0));
    result.className = QString::fromLocal8Bit(parts.value(1));
    return result;
}

QList<X11RunningApplications::Window> X11RunningApplications::windowListProperty(Window window,
                                                                                 std::uint32_t atom) const
{
    // The limit is in 32-bit units, one per window id, so up to 65536 ids are read.
    auto reply = getProperty(m_connection.get(), window, atom, XCB_ATOM_WINDOW, 1 << 16);
    QList<Window> windows;
    if (!reply || reply->format != 32)
        return windows;
    const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count; ++i)
        windows.append(values[i]);
    return windows;
}

std::optional<X11RunningApplications::Window> X11RunningApplications::findWindowOfPid(qint64 pid) const
{
    if (!isConnected())
        return std::nullopt;
    // The active window goes first, so a process with several windows is judged by the one in use.
    // A window without a pid gives an empty optional, which equals no pid.
    if (const auto active = activeWindow(); active && windowPid(*active) == pid)
        return active;
    const QList<Window> clients = windowListProperty(m_root, m_clientListAtom);
    for (Window client : clients) {
        if (windowPid(client) == pid)
            return client;
    }
    if (!clients.isEmpty())
        return std::nullopt;  // a window manager lists every client; the process has no window
    return searchWindowTree(pid);
}

std::optional<X11RunningApplications::Window> X11RunningApplications::searchWindowTree(qint64 pid) const
{
    // Breadth first, so a top-level window wins over the toolkit's inner windows.
    QList<Window> level{m_root};
    // The first window with the right pid but no WM_CLASS; it is the answer only when no window
    // with a class turns up within the limits.
    std::optional<Window> withoutClass;
    int visited = 0;
    // Depth 0 examines the root's children, so a limit of 4 reaches windows four levels below the
    // root.
    for (int depth = 0; depth < kMaxTreeDepth && !level.isEmpty(); ++depth) {
        QList<Window> next;
        for (Window parent : level) {
            const auto cookie = xcb_query_tree(m_connection.get(), parent);
            auto tree = fetchReply<xcb_query_tree_reply_t>(m_connection.get(), cookie, xcb_query_tree_reply);
            // A parent that vanished since it was listed costs only its own branch.
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = 0; i < count && visited < kMaxTreeWindows; ++i, ++visited) {
                // Queued before its pid is tested, so the search also goes on below windows that
                // do not match or have no class.
                next.append(children[i]);
                if (windowPid(children[i]) != pid)
                    continue;
                if (windowClass(children[i]))
                    return children[i];
                if (!withoutClass)
                    withoutClass = children[i];
            }
        }
        level = next;
    }
    return withoutClass;
}

}  // namespace parlendo
