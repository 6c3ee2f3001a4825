#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "settings/desktoproadnotices.h"
#include "settings/desktoproadsmodel.h"
#include "settings/desktopsessiontexts.h"
#include "settings/localization.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Every road of every family says in every language whether it works and why not: never a bare
// reason code, never a key.
TEST(DesktopSessionTexts, EveryRoadOfEveryFamilyHasAText)
{
    for (DesktopFamily family : {DesktopFamily::x11, DesktopFamily::gnome, DesktopFamily::kde, DesktopFamily::wlroots,
                                 DesktopFamily::otherWayland}) {
        const DesktopSession session = describeSession({family, FamilyEvidence::environment});
        for (AppSupportedLocale locale : kAllAppSupportedLocales) {
            for (DesktopRoad road : kAllDesktopRoads) {
                SCOPED_TRACE((rawValue(family) + u' ' + rawValue(locale) + u' ' + rawValue(road)).toStdString());
                const QString status = desktopRoadStatusText(session, road, locale);
                EXPECT_NE(status, session.road(road).reason);
                EXPECT_FALSE(status.startsWith(QLatin1String("desktop_session."))) << status.toStdString();
                EXPECT_FALSE(desktopRoadTitle(road, locale).startsWith(QLatin1String("desktop_session.")));
            }
        }
    }
}

// The key roads answer after start (the portal's dialog, KWin's permission check): each answer
// has a text of its own.
TEST(DesktopSessionTexts, EveryLaterAnswerOfTheKeyRoadHasAText)
{
    DesktopSession session = describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus});
    for (const char *reason :
         {"portal-waiting", "portal-refused", "portal-closed", "portal-missing", "fake-input-refused"}) {
        session.roads[size_t(DesktopRoad::keys)] = {{}, QString::fromLatin1(reason)};
        for (AppSupportedLocale locale : kAllAppSupportedLocales) {
            SCOPED_TRACE(std::string(reason) + ' ' + rawValue(locale).toStdString());
            const QString status = desktopRoadStatusText(session, DesktopRoad::keys, locale);
            EXPECT_FALSE(status.startsWith(QLatin1String("desktop_session.")) || status == QLatin1String(reason))
                << status.toStdString();
        }
    }
}

TEST(DesktopSessionTexts, KeysInAWaylandSessionSayThereIsNoKeyRoad)
{
    const DesktopSession session = describeSession({DesktopFamily::otherWayland, FamilyEvidence::environment});
    EXPECT_EQ(desktopRoadStatusText(session, DesktopRoad::keys, AppSupportedLocale::en),
              QStringLiteral("No key road in this session: X11 keys do not reach Wayland windows."));
    EXPECT_EQ(desktopRoadStatusText(describeSession({}), DesktopRoad::keys, AppSupportedLocale::en),
              QStringLiteral("Works in this session"));
}

DesktopSession gnomeWithPortalKeys()
{
    DesktopSession session = describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus});
    session.roads[size_t(DesktopRoad::keys)] = {QStringLiteral("portal"), {}};
    return session;
}

// GNOME shows its sharing indicator while the portal's session lives: the keys road says so in
// every language; the same carrier elsewhere, or another road, says only that it works.
TEST(DesktopSessionTexts, PortalKeysOnGnomeMentionTheSharingIndicator)
{
    const DesktopSession gnome = gnomeWithPortalKeys();
    DesktopSession kde = describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus});
    kde.roads[size_t(DesktopRoad::keys)] = {QStringLiteral("portal"), {}};
    for (AppSupportedLocale locale : kAllAppSupportedLocales) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        const QString works = localizedText(QStringLiteral("desktop_session.available"), locale);
        const QString note = desktopRoadStatusText(gnome, DesktopRoad::keys, locale);
        EXPECT_NE(note, works);
        EXPECT_FALSE(note.startsWith(QLatin1String("desktop_session."))) << note.toStdString();
        EXPECT_EQ(desktopRoadStatusText(kde, DesktopRoad::keys, locale), works);
        EXPECT_EQ(desktopRoadStatusText(gnome, DesktopRoad::clipboard, locale), works);
    }
    EXPECT_TRUE(desktopRoadStatusText(gnome, DesktopRoad::keys, AppSupportedLocale::en).contains(u"sharing indicator"));
    EXPECT_TRUE(desktopRoadHasNote(gnome, DesktopRoad::keys));
    EXPECT_FALSE(desktopRoadHasNote(kde, DesktopRoad::keys));
    EXPECT_FALSE(desktopRoadHasNote(gnome, DesktopRoad::clipboard));
    EXPECT_FALSE(desktopRoadHasNote(describeSession({}), DesktopRoad::keys));
}

// Which roads each status view lists: an X11 session none; a Wayland session the roads that do
// not work, the settings rows also a road that works with a note, the hotkey page its own road.
TEST(DesktopRoadNotices, EachViewListsTheRoadsItShouldMention)
{
    const DesktopSession kde = describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus});
    const struct {
        const char *name;
        DesktopSession session;
        DesktopRoadNotices::Selection selection;
        QStringList roads;
    } cases[] = {
        {"x11 unavailable", describeSession({}), {}, {}},
        {"x11 with notes", describeSession({}), {.withNotes = true, .only = std::nullopt}, {}},
        {"x11 hotkey", describeSession({}), {.withNotes = false, .only = DesktopRoad::hotkey}, {}},
        {"kde unavailable", kde, {}, {"hotkey", "keys", "clipboard"}},
        {"kde hotkey", kde, {.withNotes = false, .only = DesktopRoad::hotkey}, {"hotkey"}},
        {"kde clipboard", kde, {.withNotes = false, .only = DesktopRoad::clipboard}, {"clipboard"}},
        {"gnome unavailable", gnomeWithPortalKeys(), {}, {"hotkey"}},
        {"gnome with notes",
         gnomeWithPortalKeys(),
         {.withNotes = true, .only = std::nullopt},
         {"hotkey", "keys"}},
        {"gnome keys", gnomeWithPortalKeys(), {.withNotes = false, .only = DesktopRoad::keys}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktopSessionProbe probe(c.session);
        DesktopRoadsModel roads(probe);
        DesktopRoadNotices notices(roads, c.selection);
        QAbstractItemModelTester tester(&notices, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(notices.rowCount(), 0);  // nothing before the session is known

        probe.detect();
        QStringList listed;
        for (int row = 0; row < notices.rowCount(); ++row)
            listed << notices.index(row, 0).data(DesktopRoadsModel::RoadRole).toString();
        EXPECT_EQ(listed, c.roads);
    }
}

TEST(DesktopRoadsModel, RowsComeWhenTheSessionIsKnownAndFollowTheLocale)
{
    FakeDesktopSessionProbe probe(describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}));
    DesktopRoadsModel model(probe);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy known(&model, &DesktopRoadsModel::knownChanged);
    EXPECT_EQ(model.rowCount(), 0);

    probe.detect();
    ASSERT_EQ(known.count(), 1);
    ASSERT_EQ(model.rowCount(), int(kAllDesktopRoads.size()));
    const QModelIndex keys = model.index(int(DesktopRoad::keys));
    EXPECT_EQ(keys.data(DesktopRoadsModel::RoadRole).toString(), QStringLiteral("keys"));
    EXPECT_FALSE(keys.data(DesktopRoadsModel::AvailableRole).toBool());
    EXPECT_EQ(keys.data(DesktopRoadsModel::ReasonRole).toString(), QStringLiteral("no-key-road"));
    EXPECT_TRUE(model.index(int(DesktopRoad::accessibility)).data(DesktopRoadsModel::AvailableRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setLocale(QStringLiteral("de"));
    model.setLocale(QStringLiteral("no-such-locale"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.locale(), QStringLiteral("de"));
    EXPECT_EQ(keys.data(DesktopRoadsModel::StatusRole).toString(),
              localizedText(QStringLiteral("desktop_session.keys.no-key-road"), AppSupportedLocale::de));
    EXPECT_EQ(keys.data(DesktopRoadsModel::TitleRole).toString(), QStringLiteral("Eingabe"));
}

// The permission dialog answered after start: the views' rows follow.
TEST(DesktopRoadsModel, ARoadAnsweredAfterStartChangesItsRowAndTheNotices)
{
    FakeDesktopSessionProbe probe(describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus}));
    DesktopRoadsModel model(probe);
    DesktopRoadNotices unavailable(model, {});
    probe.detect();
    probe.updateRoad(DesktopRoad::keys, {{}, QStringLiteral("portal-waiting")});
    const QModelIndex keys = model.index(int(DesktopRoad::keys));
    EXPECT_EQ(keys.data(DesktopRoadsModel::ReasonRole).toString(), QStringLiteral("portal-waiting"));
    const int waiting = unavailable.rowCount();

    probe.updateRoad(DesktopRoad::keys, {QStringLiteral("portal"), {}});
    EXPECT_TRUE(keys.data(DesktopRoadsModel::AvailableRole).toBool());
    EXPECT_EQ(unavailable.rowCount(), waiting - 1);
}

// A model made after the detection ended shows the session at once.
TEST(DesktopRoadsModel, MadeAfterTheSessionIsKnown)
{
    FakeDesktopSessionProbe probe;
    probe.detect();
    DesktopRoadsModel model(probe);
    EXPECT_TRUE(model.isKnown());
    EXPECT_EQ(model.rowCount(), int(kAllDesktopRoads.size()));
}

}  // namespace
}  // namespace parlendo
