#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;
class QSocketNotifier;

namespace parlendo {

// A Wayland client connection of this process's own, beside the X11 connection Qt holds when the
// app runs through XWayland. It keeps the compositor's globals and dispatches the compositor's
// events on the Qt event loop of the thread that opened it; every call belongs to that thread.
//
// Objects made on the connection (bound globals, their children) must be destroyed before it.
// Once the connection is lost (the compositor went or ended it for a protocol error), it stays
// lost: lost() is emitted once, and every call fails with wayland.lost.
class WaylandConnection final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 2000;
    // KWin lists its globals to a client only after hashing the client's executable, twice for
    // each protocol it restricts: seconds for a big binary on a busy machine.
    static constexpr int kOpenTimeoutMs = 10000;

    struct Global {
        std::uint32_t name;
        QByteArray interface;
        std::uint32_t version;
    };

    // Connects to `socket` (a name in XDG_RUNTIME_DIR, or an absolute path), or without one to the
    // display the session names (WAYLAND_DISPLAY), and waits for the list of globals. Fails with
    // wayland.no-display (none named, or a name without XDG_RUNTIME_DIR), wayland.connect-failed,
    // wayland.timeout or wayland.lost.
    static Result<std::unique_ptr<WaylandConnection>> open(const QString &socket = {},
                                                           int timeoutMs = kOpenTimeoutMs);
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection &) = delete;
    WaylandConnection &operator=(const WaylandConnection &) = delete;

    wl_display *display() const { return m_display.get(); }
    const std::vector<Global> &globals() const { return m_globals; }
    std::optional<Global> global(const QByteArray &interface) const;
    // Binds the first global of the interface at its version or `maxVersion`, whichever is lower;
    // null when the compositor offers none. The caller owns the proxy.
    void *bind(const wl_interface *interface, std::uint32_t maxVersion);

    // Sends the requests made so far and waits until the compositor has handled them and its
    // answers were dispatched, turning no event loop meanwhile. Fails with wayland.timeout (the
    // compositor did not answer in time; the connection stays usable) or wayland.lost. Events that
    // arrive meanwhile are dispatched, so never call it from a listener of this connection.
    Result<void> roundtrip(int timeoutMs = kDefaultTimeoutMs);
    // Sends the requests made so far without waiting for an answer. Fails with wayland.lost.
    Result<void> flush();

    bool isLost() const { return m_lostError.has_value(); }
    // Why the connection is lost: wayland.lost with the system's or the protocol's reason.
    Error lostError() const;

signals:
    void globalAdded(std::uint32_t name, const QByteArray &interface);
    void globalRemoved(std::uint32_t name);
    // The compositor went or ended the connection; `detail` says why.
    void lost(const QString &detail);

private:
    struct DisplayDisconnect {
        void operator()(wl_display *display) const;
    };
    struct RegistryDestroy {
        void operator()(wl_registry *registry) const;
    };
    friend struct RegistryListener;

    explicit WaylandConnection(wl_display *display);
    void readAvailable();
    Result<void> readWithin(int timeoutMs);
    Result<void> flushWithin(int timeoutMs);
    Result<void> dispatchPending();
    Result<void> checkConnection();
    void markLost();

    std::unique_ptr<wl_display, DisplayDisconnect> m_display;
    std::unique_ptr<wl_registry, RegistryDestroy> m_registry;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<Global> m_globals;
    std::optional<Error> m_lostError;
};

}  // namespace parlendo
