/*
 * Tries the probe on a live session bus while a helper process holds a compositor's name. The name
 * must be owned before detect() starts and stay owned until the answer arrives, so the helper
 * lives for the whole test.
 */
#include "platform/desktopsession/linux/dbusdesktopsessionprobe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Another process on the test services' private session bus owns a compositor's name, as the
// compositor would, until its standard input closes.
class NameOwner {
public:
    // Returns before the script has run, so call waitUntilOwned() before relying on the name. The
    // script flushes its line because output to a pipe is buffered and it then blocks on its
    // input.
    explicit NameOwner(const QString &name)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                             QStringLiteral("import dbus, sys\n"
                                                                            "bus = dbus.SessionBus()\n"
                                                                            "bus.request_name(sys.argv[1], 4)\n"
                                                                            "print('owned', flush=True)\n"
                                                                            "sys.stdin.read()\n"),
                                                             name});
    }
    // Closing the input lets the script end by itself and give up the name; kill() is for one that
    // hangs, and the last wait collects it.
    ~NameOwner()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The ten seconds cover all rounds together. If the script dies early, waiting for output
    // fails and the result is false.
    bool waitUntilOwned()
    {
        const QDeadlineTimer deadline(10'000);
        while (!m_process.readAllStandardOutput().contains("owned")) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        return true;
    }

private:
    QProcess m_process;
};

// The spy is connected before detect() so that no signal is missed. The wait outlasts the probe's
// own bus timeout by five seconds, and value_or keeps a missing answer from being dereferenced.
DesktopSession detectOn(const QDBusConnection &bus, const SessionEnvironment &env)
{
    DBusDesktopSessionProbe probe(bus, env);
    QSignalSpy known(&probe, &DesktopSessionProbe::known);
    probe.detect();
    EXPECT_FALSE(probe.session().has_value()) << "known only later, never inside detect()";
    EXPECT_TRUE(known.wait(DBusDesktopSessionProbe::kBusTimeoutMs + 5000));
    EXPECT_EQ(known.count(), 1);
    return probe.session().value_or(DesktopSession{});
}

// Variables inherited from a GNOME login do not outweigh the compositor that owns its name.
TEST(DBusDesktopSessionProbe, KWinOnTheSessionBusMakesAKdeSession)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    NameOwner kwin(QStringLiteral("org.kde.KWin"));
    ASSERT_TRUE(kwin.waitUntilOwned());
    ASSERT_TRUE(bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")));

    const DesktopSession session = detectOn(bus, {"wayland", "wayland-0", "GNOME", "gnome", ""});
    EXPECT_EQ(session.family, DesktopFamily::kde);
    EXPECT_EQ(session.evidence, FamilyEvidence::sessionBus);
    EXPECT_EQ(session.road(DesktopRoad::hotkey).reason, QStringLiteral("xwayland"));
}

}  // namespace
}  // namespace parlendo
