/*
 * Checks opening a Wayland connection, the globals it lists, and the error codes for failing to
 * connect, getting no answer and being cut off. Two tests need a running compositor that offers a
 * seat and the virtual keyboard manager. The others make their own conditions from temporary
 * folders, changed environment variables and a silent local socket.
 */
#include "platform/wayland/waylandconnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <wayland-client.h>

namespace parlendo {
namespace {

// Sets an environment variable for one scope and puts the former state back at its end. A null
// value unsets the variable, while an empty but non-null one would set it to nothing. The name is
// kept as a bare pointer, so it must outlive the object.
struct ScopedEnv {
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name),
          m_old(qgetenv(name)),
          m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    const char *m_name;
    QByteArray m_old;
    // Tells a variable that was unset from one that was set but empty, since qgetenv gives an
    // empty array for both.
    bool m_had;
};

TEST(WaylandConnection, ListsTheCompositorsGlobals)
{
    auto connection = WaylandConnection::open();
    ASSERT_TRUE(connection.ok()) << connection.error().logText().toStdString();
    EXPECT_TRUE((*connection)->global("wl_seat"));
    EXPECT_TRUE((*connection)->global("zwp_virtual_keyboard_manager_v1"));
    EXPECT_FALSE((*connection)->global("org_kde_kwin_fake_input"));
    EXPECT_TRUE((*connection)->roundtrip().ok());
}

TEST(WaylandConnection, NamesWhyItCannotConnect)
{
    const QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray waylandDisplay;
        QByteArray runtimeDir;
        QString socket;
        const char *code;
    };
    // The third case unsets both variables yet expects a failed connection, not a missing display:
    // a socket path given outright needs neither of them.
    const Case cases[] = {
        {"no display named", QByteArray(), dir.path().toUtf8(), {}, "wayland.no-display"},
        {"a name without a runtime folder", "wayland-9", QByteArray(), {}, "wayland.no-display"},
        {"no socket at the path", QByteArray(), QByteArray(), dir.filePath("absent"), "wayland.connect-failed"},
        {"no socket of that name", "wayland-absent", dir.path().toUtf8(), {}, "wayland.connect-failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both are undone at the end of each pass, so every case starts from the original
        // environment.
        const ScopedEnv display("WAYLAND_DISPLAY", c.waylandDisplay);
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtimeDir);
        auto connection = WaylandConnection::open(c.socket);
        ASSERT_FALSE(connection.ok());
        EXPECT_EQ(connection.error().code.toStdString(), c.code);
        EXPECT_FALSE(connection.error().detail.isEmpty());
    }
}

TEST(WaylandConnection, TimesOutOnASocketThatNeverAnswers)
{
    const QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath("silent")));
    // The kernel completes the connection for a listening socket, so connecting succeeds and only
    // the missing reply can end the attempt.
    auto connection = WaylandConnection::open(dir.filePath("silent"), 300);
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.error().code, "wayland.timeout");
}

// A key before any keymap is a protocol error: the compositor ends the connection, and the event
// loop alone (no round trip) has to notice.
TEST(WaylandConnection, ReportsTheCompositorEndingIt)
{
    auto opened = WaylandConnection::open();
    ASSERT_TRUE(opened.ok()) << opened.error().logText().toStdString();
    WaylandConnection &connection = **opened;
    // The spy is in place before the error is provoked, so the signal cannot be missed.
    QSignalSpy lost(&connection, &WaylandConnection::lost);
    auto *seat = static_cast<wl_seat *>(connection.bind(&wl_seat_interface, 1));
    auto *manager =
        static_cast<zwp_virtual_keyboard_manager_v1 *>(connection.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    ASSERT_TRUE(seat && manager);
    zwp_virtual_keyboard_v1 *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    zwp_virtual_keyboard_v1_key(keyboard, 0, 30, WL_KEYBOARD_KEY_STATE_PRESSED);
    // Only sends the requests; the compositor's answer is picked up by the event loop running
    // inside the wait below.
    ASSERT_TRUE(connection.flush().ok());

    ASSERT_TRUE(lost.wait(5000));
    EXPECT_TRUE(connection.isLost());
    EXPECT_EQ(connection.lostError().code, "wayland.lost");
    EXPECT_TRUE(connection.lostError().detail.contains("zwp_virtual_keyboard_v1"))
        << connection.lostError().detail.toStdString();
    EXPECT_EQ(connection.roundtrip().error().code, "wayland.lost");
    // The proxies are client-side memory that still has to be freed after the loss, and before the
    // connection goes at the end of the scope.
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(manager);
    wl_seat_destroy(seat);
}

}  // namespace
}  // namespace parlendo
