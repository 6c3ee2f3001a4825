#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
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

TEST(DesktopSessionTexts, KeysInAWaylandSessionSayThereIsNoKeyRoad)
{
    const DesktopSession session = describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus});
    EXPECT_EQ(desktopRoadStatusText(session, DesktopRoad::keys, AppSupportedLocale::en),
              QStringLiteral("No key road in this session: X11 keys do not reach Wayland windows."));
    EXPECT_EQ(desktopRoadStatusText(describeSession({}), DesktopRoad::keys, AppSupportedLocale::en),
              QStringLiteral("Works in this session"));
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
