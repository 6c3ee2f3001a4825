/*
 * Follows a desktop session from raw hints to a published answer. findFamily weighs environment
 * values and bus names and returns a family with its evidence; describeSession turns that finding
 * into one answer per road, either a carrier or a reason why there is none. A probe holds the
 * resulting session, empty until detection is done, and signals when it becomes known or a road
 * changes. Tables cover the first two steps, and the remaining tests use a fake probe, an
 * unreachable bus and a real local socket.
 */
#include "platform/desktopsession/desktopsession.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "platform/desktopsession/linux/dbusdesktopsessionprobe.h"

#include <QDBusConnection>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(DesktopSession, FamilyFromTheEnvironmentAndTheSessionBus)
{
    const QStringList noNames;
    // The bus's own name stands beside the compositor's, as on a real bus, and must not disturb
    // the match.
    const QStringList kwin{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("org.kde.KWin")};
    const QStringList mutter{QStringLiteral("org.gnome.Mutter.RemoteDesktop")};
    const QStringList shell{QStringLiteral("org.gnome.Shell")};
    const QString sock = QStringLiteral("/run/user/1000/sway-ipc.1000.42.sock");
    struct Case {
        const char *name;
        // Filled by position in the rows below, so the order of its members matters; the fifth is
        // the path of the Sway socket.
        SessionEnvironment env;
        QStringList names;
        FamilyFinding expected;
    };
    // The rows fix the precedence. An x11 session type wins even with Mutter on the bus, and
    // within Wayland a compositor's bus name wins over the variables. Either the wayland type or a
    // display name alone is enough for Wayland: the Mutter row has only the first, the GNOME Shell
    // row only the second. A desktop name may be one part of a list, as in ubuntu:GNOME, and a
    // name that matches no family ends as otherWayland.
    const Case cases[] = {
        {"nothing set", {}, noNames, {DesktopFamily::x11, FamilyEvidence::environment}},
        {"x11 session", {"x11", "", "GNOME", "gnome", ""}, mutter, {DesktopFamily::x11, FamilyEvidence::environment}},
        {"gnome by variables",
         {"wayland", "wayland-0", "ubuntu:GNOME", "", ""},
         noNames,
         {DesktopFamily::gnome, FamilyEvidence::environment}},
        {"gnome by mutter on the bus",
         {"wayland", "", "", "", ""},
         mutter,
         {DesktopFamily::gnome, FamilyEvidence::sessionBus}},
        {"gnome shell on the bus",
         {"", "wayland-0", "", "", ""},
         shell,
         {DesktopFamily::gnome, FamilyEvidence::sessionBus}},
        {"kde by variables",
         {"wayland", "", "KDE", "plasmawayland", ""},
         noNames,
         {DesktopFamily::kde, FamilyEvidence::environment}},
        {"the bus outweighs inherited variables",
         {"wayland", "wayland-0", "GNOME", "gnome", ""},
         kwin,
         {DesktopFamily::kde, FamilyEvidence::sessionBus}},
        {"sway by its socket",
         {"wayland", "wayland-1", "", "", sock},
         noNames,
         {DesktopFamily::wlroots, FamilyEvidence::swaySocket}},
        {"wlroots by variables",
         {"wayland", "", "Hyprland", "", ""},
         noNames,
         {DesktopFamily::wlroots, FamilyEvidence::environment}},
        {"desktop session name only",
         {"wayland", "", "", "sway", ""},
         noNames,
         {DesktopFamily::wlroots, FamilyEvidence::environment}},
        {"unknown compositor",
         {"wayland", "wayland-0", "Weston", "", ""},
         noNames,
         {DesktopFamily::otherWayland, FamilyEvidence::environment}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findFamily(c.env, c.names), c.expected);
    }
}

// The X11 hotkey and keys reach only X11 windows: no Wayland family may offer them.
TEST(DesktopSession, X11RoadsAreUnavailableInEveryWaylandFamilyAndTheFrontAppComesFromElsewhere)
{
    for (DesktopFamily family :
         {DesktopFamily::gnome, DesktopFamily::kde, DesktopFamily::wlroots, DesktopFamily::otherWayland}) {
        SCOPED_TRACE(rawValue(family).toStdString());
        const DesktopSession session = describeSession({family, FamilyEvidence::sessionBus});
        // Compares the whole answer, so the carrier must be empty as well as the reason being
        // right.
        EXPECT_EQ(session.road(DesktopRoad::hotkey), (RoadAvailability{{}, QStringLiteral("xwayland")}));
        EXPECT_FALSE(session.road(DesktopRoad::keys).isAvailable());
        EXPECT_TRUE(session.road(DesktopRoad::frontApp).isAvailable());
        EXPECT_TRUE(session.road(DesktopRoad::accessibility).isAvailable());
    }
}

// The whole line is compared, so any change to its wording or to the order of the roads has to be
// made here too. An available road prints its carrier, the others print unavailable with the
// reason in brackets.
TEST(DesktopSession, LogLineNamesTheFamilyAndEveryRoad)
{
    const struct {
        FamilyFinding finding;
        const char *line;
    } cases[] = {
        {{DesktopFamily::x11, FamilyEvidence::environment},
         "desktop session: family=x11 (environment) hotkey=xinput2 keys=xtest clipboard=x11 front-app=x11 "
         "accessibility=atspi"},
        {{DesktopFamily::gnome, FamilyEvidence::sessionBus},
         "desktop session: family=gnome (bus) hotkey=unavailable(xwayland) keys=unavailable(portal-waiting) "
         "clipboard=x11 front-app=atspi accessibility=atspi"},
        {{DesktopFamily::wlroots, FamilyEvidence::swaySocket},
         "desktop session: family=wlroots (socket) hotkey=unavailable(xwayland) keys=unavailable(no-key-road) "
         "clipboard=unavailable(bridge-needs-focus) front-app=sway-ipc accessibility=atspi"},
        {{DesktopFamily::otherWayland, FamilyEvidence::environment},
         "desktop session: family=other-wayland (environment) hotkey=unavailable(xwayland) "
         "keys=unavailable(no-key-road) clipboard=unavailable(untested-compositor) front-app=atspi "
         "accessibility=atspi"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeSession(c.finding).logLine(), QString::fromUtf8(c.line));
}

// The fake answers inside detect(), so the count can be checked without running an event loop. The
// second detect() must not announce the session again.
TEST(DesktopSession, ProbeIsKnownOnceAfterDetect)
{
    FakeDesktopSessionProbe probe(describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}));
    QSignalSpy known(&probe, &DesktopSessionProbe::known);
    EXPECT_FALSE(probe.session().has_value());
    probe.detect();
    probe.detect();
    EXPECT_EQ(known.count(), 1);
    ASSERT_TRUE(probe.session().has_value());
    EXPECT_EQ(probe.session()->family, DesktopFamily::kde);
}

TEST(DesktopSession, ARoadChangedAfterStartIsAnnouncedOnlyWhenItsAnswerChanges)
{
    FakeDesktopSessionProbe probe(describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus}));
    QSignalSpy changed(&probe, &DesktopSessionProbe::roadsChanged);
    const RoadAvailability viaPortal{QStringLiteral("portal"), {}};
    // There is no session to change yet, so nothing is signalled. The update is not kept for later
    // either: otherwise the same answer given after detect() would be no change, and the count
    // below would stay 0.
    probe.updateRoad(DesktopRoad::keys, viaPortal);  // before the session is known
    EXPECT_EQ(changed.count(), 0);

    probe.detect();
    // GNOME starts with keys unavailable, so the first of these two calls changes the answer and
    // signals; the second repeats it and stays silent.
    probe.updateRoad(DesktopRoad::keys, viaPortal);
    probe.updateRoad(DesktopRoad::keys, viaPortal);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(probe.session()->road(DesktopRoad::keys), viaPortal);
    // The signal carries the session as it is after the change, so a listener need not ask the
    // probe again.
    EXPECT_EQ(changed.at(0).at(0).value<DesktopSession>().road(DesktopRoad::keys), viaPortal);
    // Updating one road leaves the others as they were described.
    EXPECT_EQ(probe.session()->road(DesktopRoad::clipboard).carrier, QStringLiteral("x11"));
}

// Without a session bus the variables decide, and the answer still comes later, not inside detect().
TEST(DBusDesktopSessionProbe, WithoutASessionBusTheVariablesDecide)
{
    // No socket exists at this path, so the connection object is created but never connected.
    const QDBusConnection absent =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("absent-bus"));
    {
        DBusDesktopSessionProbe probe(absent, {"wayland", "wayland-0", "KDE", "plasmawayland", ""});
        QSignalSpy known(&probe, &DesktopSessionProbe::known);
        probe.detect();
        // Even with no bus to ask, the answer waits for the event loop, so callers can rely on one
        // order of events with or without a bus.
        EXPECT_EQ(known.count(), 0);
        ASSERT_TRUE(known.wait(5000));
        EXPECT_EQ(probe.session()->family, DesktopFamily::kde);
        EXPECT_EQ(probe.session()->evidence, FamilyEvidence::environment);
    }
    // Qt keeps a connection under its name until it is removed; the block above has already
    // destroyed the probe that used it.
    QDBusConnection::disconnectFromBus(QStringLiteral("absent-bus"));
}

TEST(DBusDesktopSessionProbe, FindsASwaySocketButNoPlainFileOfThatName)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Its name fits the pattern and sorts before the real socket's, so a search that went by names
    // alone could return it.
    QFile plain(runtime.filePath(QStringLiteral("sway-ipc.0.1.sock")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(findSwaySocket(runtime.path()), QString());

    // Listening on a full path creates a real socket file there, which the search must pick
    // although the plain file is still beside it.
    QLocalServer sway;
    ASSERT_TRUE(sway.listen(runtime.filePath(QStringLiteral("sway-ipc.0.2.sock"))));
    EXPECT_EQ(findSwaySocket(runtime.path()), runtime.filePath(QStringLiteral("sway-ipc.0.2.sock")));
    // Without a runtime folder there is nowhere to look, and the result is empty.
    EXPECT_EQ(findSwaySocket(QString()), QString());
}

}  // namespace
}  // namespace parlendo
