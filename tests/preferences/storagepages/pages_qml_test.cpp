// The pages' QML over the real models, offscreen: they load, and their controls follow the setting
// in force.
#include "pagewindow.h"
#include "preferences/appearancepagemodel.h"
#include "preferences/hotkeypagemodel.h"
#include "quickitems.h"
#include "settings/desktopsessiontexts.h"
#include "settingssession.h"

#include <QAbstractItemModel>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

TEST(PreferencesQml, EveryPageLoads)
{
    StorageEnv env;
    SettingsSession session(env.settings);
    AppearancePageModel appearance(env.settings);
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads);
    const struct {
        const char *file;
        QObject *model;
    } pages[] = {
        {"CacheManagementView.qml", nullptr}, {"AppearancePage.qml", &appearance}, {"HotkeyPage.qml", &hotkey}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.file);
        PageWindow window(env, AppSupportedLocale::en, {520, 560});
        QVariantMap properties;
        if (p.model)
            properties.insert(QStringLiteral("model"), QVariant::fromValue(p.model));
        EXPECT_EQ(window.load(QString::fromLatin1(p.file), properties).toStdString(), "");
    }
}

// The confirmation follows the model: closing it any other way counts as cancel, and it opens
// again at the next request.
TEST(PreferencesQml, TheClearConfirmationOpensAgainAfterItWasClosed)
{
    StorageEnv env;
    PageWindow window(env, AppSupportedLocale::en, {520, 560});
    ASSERT_EQ(window.load(QStringLiteral("CacheManagementView.qml")).toStdString(), "");
    auto *sheet = window.page()->findChild<StorageSheetModel *>();
    QObject *confirmation = window.page()->findChild<QObject *>(QStringLiteral("clearConfirmation"));
    ASSERT_TRUE(sheet && confirmation);

    sheet->activate(0);
    sheet->requestClear();
    EXPECT_TRUE(confirmation->property("visible").toBool());
    QMetaObject::invokeMethod(confirmation, "close");  // as Escape does
    EXPECT_FALSE(sheet->showConfirmation());
    EXPECT_EQ(sheet->selection().size(), 1u);

    sheet->requestClear();
    EXPECT_TRUE(confirmation->property("visible").toBool());
    sheet->cancelClear();
    EXPECT_FALSE(confirmation->property("visible").toBool());
}

// A login item that refuses the change: the switch the user moved goes back to the real state.
TEST(PreferencesQml, AFailedLaunchAtLoginChangeMovesTheSwitchBack)
{
    StorageEnv env;
    AppearancePageModel appearance(env.settings);
    PageWindow window(env, AppSupportedLocale::en, {640, 720});
    ASSERT_EQ(window
                  .load(QStringLiteral("AppearancePage.qml"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&appearance)}})
                  .toStdString(),
              "");
    QQuickItem *toggle = window.item("launchAtLoginSwitch");
    ASSERT_TRUE(toggle);
    ASSERT_FALSE(toggle->property("checked").toBool());

    env.loginItem.setFailing(true);
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    EXPECT_FALSE(env.settings.launchAtLogin());
    EXPECT_FALSE(toggle->property("checked").toBool());

    env.loginItem.setFailing(false);
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    EXPECT_TRUE(env.settings.launchAtLogin());
    EXPECT_TRUE(toggle->property("checked").toBool());
}

TEST(PreferencesQml, TheFnHintShowsOnlyForFn)
{
    StorageEnv env;
    SettingsSession session(env.settings);
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads);
    PageWindow window(env, AppSupportedLocale::en, {640, 900});
    ASSERT_EQ(window
                  .load(QStringLiteral("HotkeyPage.qml"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&hotkey)}})
                  .toStdString(),
              "");
    QQuickItem *hint = window.item("fnHint");
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->isVisible());
    hotkey.setHotkeyType(HotkeyType::fn);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(window.item("keyCapLabel")->property("text").toString(), QStringLiteral("Fn"));
    hotkey.setHotkeyType(HotkeyType::rightOption);
    EXPECT_FALSE(hint->isVisible());
}

// The hotkey road's notice shows, with why, only while the hotkey does not work in this session.
TEST(PreferencesQml, TheHotkeyRoadNoticeShowsOnlyWhereTheHotkeyDoesNotWork)
{
    for (DesktopFamily family : {DesktopFamily::x11, DesktopFamily::wlroots}) {
        SCOPED_TRACE(rawValue(family).toStdString());
        StorageEnv env;
        SettingsSession session(env.settings);
        const DesktopSession desktop = describeSession({family, FamilyEvidence::environment});
        session.desktopSession.setSession(desktop);
        HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads);
        PageWindow window(env, AppSupportedLocale::en, {640, 900});
        ASSERT_EQ(window
                      .load(QStringLiteral("HotkeyPage.qml"),
                            {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&hotkey)}})
                      .toStdString(),
                  "");
        session.desktopSession.detect();

        const bool works = family == DesktopFamily::x11;
        QQuickItem *status = findQuickItem(window.page(), QLatin1String("hotkeyRoadStatus"));
        ASSERT_EQ(status == nullptr, works);
        if (status) {
            EXPECT_EQ(status->property("text").toString(),
                      desktopRoadStatusText(desktop, DesktopRoad::hotkey, AppSupportedLocale::en));
        }
    }
}

}  // namespace
}  // namespace parlendo::test
