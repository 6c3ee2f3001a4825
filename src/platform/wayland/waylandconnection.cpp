/*
 * Runs a Wayland client connection inside Qt's event loop. open() connects, asks for the registry
 * and waits for one roundtrip, so the compositor's globals are known when it returns. From then on
 * a socket notifier drives reading and the dispatcher's aboutToBlock signal drives sending. Failed
 * libwayland calls go through checkConnection(), which on a fatal error has markLost() store it,
 * stop the notifier and emit lost(); later calls see the stored error and do not touch the
 * display.
 */
#include "platform/wayland/waylandconnection.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QSocketNotifier>

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace parlendo {

namespace {

Error noDisplay(const QString &detail)
{
    return Error::make(QStringLiteral("wayland.no-display"), detail,
                       QStringLiteral("No Wayland compositor is named for this session."));
}

// `data` is the address of a local flag in roundtrip(), which is why that method destroys the
// callback before it returns.
void syncDone(void *data, wl_callback *, std::uint32_t) { *static_cast<bool *>(data) = true; }

const wl_callback_listener kSyncListener = {syncDone};

// Waits for the socket to become ready for `events`; 0 when time ran out, -1 on an error.
int pollFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        // A signal that interrupts poll() is no failure, so the wait starts again. A hang-up
        // counts as ready, and the caller learns of it from its next libwayland call.
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

}  // namespace

struct RegistryListener {
    static void global(void *data, wl_registry *, std::uint32_t name, const char *interface, std::uint32_t version)
    {
        auto *connection = static_cast<WaylandConnection *>(data);
        // The name is copied because the event's string belongs to libwayland and lasts only for
        // this call. The entry is stored before the signal, so a slot can already bind the new
        // global.
        connection->m_globals.push_back({name, QByteArray(interface), version});
        emit connection->globalAdded(name, QByteArray(interface));
    }
    static void globalRemove(void *data, wl_registry *, std::uint32_t name)
    {
        auto *connection = static_cast<WaylandConnection *>(data);
        // Matched by number, as several globals can share one interface, for example one wl_output
        // per screen.
        std::erase_if(connection->m_globals, [name](const WaylandConnection::Global &g) { return g.name == name; });
        emit connection->globalRemoved(name);
    }
    static constexpr wl_registry_listener listener = {global, globalRemove};
};

void WaylandConnection::DisplayDisconnect::operator()(wl_display *display) const { wl_display_disconnect(display); }

void WaylandConnection::RegistryDestroy::operator()(wl_registry *registry) const { wl_registry_destroy(registry); }

Result<std::unique_ptr<WaylandConnection>> WaylandConnection::open(const QString &socket, int timeoutMs)
{
    const QString name = socket.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : socket;
    if (name.isEmpty())
        return noDisplay(QStringLiteral("WAYLAND_DISPLAY is not set"));
    // libwayland looks up a relative name such as "wayland-0" in XDG_RUNTIME_DIR, while an
    // absolute path needs no folder.
    if (!QDir::isAbsolutePath(name) && qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty())
        return noDisplay(QStringLiteral("XDG_RUNTIME_DIR is not set, so the display %1 has no folder").arg(name));
    wl_display *display = wl_display_connect(name.toLocal8Bit().constData());
    if (!display) {
        return Error::make(QStringLiteral("wayland.connect-failed"),
                           QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))),
                           QStringLiteral("The Wayland compositor cannot be reached."));
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The registry request went out ahead of the sync request and the compositor handles them in
    // order, so the globals arrive before the answer. Nobody can be connected to globalAdded yet;
    // callers find these first globals through global().
    if (Result<void> answered = connection->roundtrip(timeoutMs); !answered)
        return answered.error();
    return connection;
}

WaylandConnection::WaylandConnection(wl_display *display)
    : m_display(display),
      m_registry(wl_display_get_registry(display))
{
    // Added before anything is dispatched, so no announcement is missed.
    wl_registry_add_listener(m_registry.get(), &RegistryListener::listener, this);
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WaylandConnection::readAvailable);
    // Requests made by a slot wait in libwayland's buffer: send them before the thread sleeps.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!isLost())
                (void)flush();
        });
    }
}

WaylandConnection::~WaylandConnection() = default;

std::optional<WaylandConnection::Global> WaylandConnection::global(const QByteArray &interface) const
{
    // With several globals of one interface, the one announced first is returned.
    const auto found =
        std::find_if(m_globals.begin(), m_globals.end(), [&](const Global &g) { return g.interface == interface; });
    return found == m_globals.end() ? std::nullopt : std::optional(*found);
}

void *WaylandConnection::bind(const wl_interface *interface, std::uint32_t maxVersion)
{
    const std::optional<Global> offered = global(QByteArray(interface->name));
    if (!offered || isLost())
        return nullptr;
    // Binding a version above the offered one is a protocol error that ends the connection, so the
    // lower one is taken: a maximum of 4 against an offer of 6 binds 4, against an offer of 2
    // binds 2. The caller owns the new proxy.
    return wl_registry_bind(m_registry.get(), offered->name, interface, std::min(maxVersion, offered->version));
}

Result<void> WaylandConnection::roundtrip(int timeoutMs)
{
    if (isLost())
        return *m_lostError;
    // One deadline covers sending and waiting together, so a slow flush leaves less time for the
    // answer.
    const QDeadlineTimer deadline(timeoutMs);
    bool done = false;
    wl_callback *callback = wl_display_sync(m_display.get());
    wl_callback_add_listener(callback, &kSyncListener, &done);
    // readWithin() sends nothing itself; without this flush the sync request could stay in the
    // buffer and no answer would come.
    Result<void> progress = flushWithin(int(deadline.remainingTime()));
    while (progress && !done && !deadline.hasExpired())
        progress = readWithin(int(deadline.remainingTime()));
    // Also when no answer came: a late one must not write to `done` any more.
    wl_callback_destroy(callback);
    if (!progress)
        return progress;
    // An answer that did arrive counts even if the deadline has passed meanwhile. A timeout alone
    // does not mark the connection as lost.
    if (!done) {
        return Error::make(QStringLiteral("wayland.timeout"),
                           QStringLiteral("the compositor did not answer within %1 ms").arg(timeoutMs));
    }
    return {};
}

Result<void> WaylandConnection::flush()
{
    if (isLost())
        return *m_lostError;
    // A full socket (EAGAIN) keeps the rest buffered for the next flush.
    if (wl_display_flush(m_display.get()) < 0 && errno != EAGAIN)
        return checkConnection();
    return {};
}

Error WaylandConnection::lostError() const { return m_lostError.value_or(Error::make(QStringLiteral("wayland.lost"))); }

void WaylandConnection::readAvailable()
{
    // A zero timeout keeps the event loop from blocking when a roundtrip has already taken the
    // bytes this notification was about.
    if (!isLost())
        (void)readWithin(0);
}

// The read protocol of libwayland: events already queued are dispatched before reading, a read
// is announced before the socket is polled and cancelled when nothing came.
Result<void> WaylandConnection::readWithin(int timeoutMs)
{
    wl_display *display = m_display.get();
    // Preparing fails while events are queued. They have to be dispatched first, or poll() would
    // wait for new bytes with events already in hand.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0)
            return checkConnection();
    }
    // A negative timeout would make poll() wait without end.
    const int ready = pollFor(wl_display_get_fd(display), POLLIN, std::max(timeoutMs, 0));
    if (ready <= 0) {
        // Each successful prepare must be matched by a read or a cancel, or other threads reading
        // this display would wait for it. A poll error also ends here, as if nothing had come.
        wl_display_cancel_read(display);
        return {};
    }
    if (wl_display_read_events(display) < 0)
        return checkConnection();
    // Reading only sorts events into queues; the listeners run in this dispatch.
    return dispatchPending();
}

Result<void> WaylandConnection::flushWithin(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (wl_display_flush(m_display.get()) < 0) {
        if (errno != EAGAIN)
            return checkConnection();
        // Unlike flush(), this waits for room when the socket is full and then sends the rest that
        // libwayland kept buffered.
        if (pollFor(wl_display_get_fd(m_display.get()), POLLOUT, int(deadline.remainingTime())) <= 0) {
            return Error::make(QStringLiteral("wayland.timeout"),
                               QStringLiteral("the compositor took no requests within %1 ms").arg(timeoutMs));
        }
    }
    return {};
}

Result<void> WaylandConnection::dispatchPending()
{
    if (wl_display_dispatch_pending(m_display.get()) < 0)
        return checkConnection();
    return {};
}

Result<void> WaylandConnection::checkConnection()
{
    // The error stored in the display decides: without one, the failed call is not treated as a
    // loss.
    if (wl_display_get_error(m_display.get()) == 0)
        return {};
    markLost();
    return *m_lostError;
}

void WaylandConnection::markLost()
{
    // Keeps the first error and lets lost() be emitted once only.
    if (isLost())
        return;
    const int error = wl_display_get_error(m_display.get());
    QString detail = QString::fromLocal8Bit(std::strerror(error));
    if (error == EPROTO) {
        const wl_interface *interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(m_display.get(), &interface, &id);
        // Reads, for example, "protocol error 1 on wl_surface@7"; the interface can be null and is
        // then shown as "?".
        detail = QStringLiteral("protocol error %1 on %2@%3")
                     .arg(code)
                     .arg(QString::fromLatin1(interface ? interface->name : "?"))
                     .arg(id);
    }
    m_lostError = Error::make(QStringLiteral("wayland.lost"), detail,
                              QStringLiteral("The connection to the Wayland compositor was lost."));
    // A closed socket stays readable, so the notifier would otherwise fire over and over.
    m_notifier->setEnabled(false);
    // A directly connected slot can already read lostError(), but must not delete this object:
    // checkConnection() still reads m_lostError afterwards.
    emit lost(detail);
}

}  // namespace parlendo
