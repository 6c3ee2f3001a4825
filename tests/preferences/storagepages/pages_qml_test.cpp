// The pages' QML over the real models, offscreen: they load, and their controls follow the setting
// in force.
#include "menupickers.h"
#include "pagewindow.h"
#include "preferences/appearancepagemodel.h"
#include "preferences/hotkeypagemodel.h"
#include "qmlwarningguard.h"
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
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads, session.keyBinding);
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
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads, session.keyBinding);
    PageWindow window(env, AppSupportedLocale::en, {640, 900});
    ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &hotkey).toStdString(), "");
    QQuickItem *hint = window.item("fnHint");
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->isVisible());
    hotkey.setHotkeyType(HotkeyType::fn);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(window.item("keyCapLabel")->property("text").toString(), QStringLiteral("Fn"));
    hotkey.setHotkeyType(HotkeyType::rightOption);
    EXPECT_FALSE(hint->isVisible());
}

// The hotkey road's notice shows, with why, while the hotkey does not work in this session or
// works with something to know about; only where it does not work does it offer the toggle command.
TEST(PreferencesQml, TheHotkeyRoadNoticeShowsWhereTheHotkeyDoesNotWorkOrHasANote)
{
    const struct {
        const char *name;
        DesktopSession session;
        bool shown;
        bool advised;
    } cases[] = {
        {"x11", describeSession({}), false, false},
        {"xwayland", describeSession({DesktopFamily::wlroots, FamilyEvidence::environment}), true, true},
        {"kglobalaccel",
         describeSessionWith(DesktopFamily::kde, DesktopRoad::hotkey, {QStringLiteral("kglobalaccel"), {}}), true,
         false},
        {"portal",
         describeSessionWith(DesktopFamily::gnome, DesktopRoad::hotkey, {QStringLiteral("global-shortcuts"), {}}),
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StorageEnv env;
        SettingsSession session(env.settings);
        session.desktopSession.setSession(c.session);
        HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads, session.keyBinding);
        PageWindow window(env, AppSupportedLocale::en, {640, 900});
        ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &hotkey).toStdString(), "");
        session.desktopSession.detect();

        QQuickItem *status = findQuickItem(window.page(), QLatin1String("hotkeyRoadStatus"));
        ASSERT_EQ(status != nullptr, c.shown);
        if (status) {
            EXPECT_EQ(status->property("text").toString(),
                      desktopRoadStatusText(c.session, DesktopRoad::hotkey, AppSupportedLocale::en));
        }
        QQuickItem *command = findQuickItem(window.page(), QLatin1String("toggleCommand"));
        EXPECT_EQ(command && command->isVisible(), c.advised);
    }
}

// Where no key source answers, the page shows the toggle command; its button copies it through
// the app's clipboard and then says it did.
TEST(PreferencesQml, WithoutAHotkeyRoadTheToggleCommandIsCopiedFromThePage)
{
    StorageEnv env;
    SettingsSession session(env.settings);
    session.desktopSession.setSession(
        describeSessionWith(DesktopFamily::otherWayland, DesktopRoad::hotkey, {{}, QStringLiteral("no-hotkey-road")}));
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads, session.keyBinding);
    PageWindow window(env, AppSupportedLocale::en, {640, 900});
    ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &hotkey).toStdString(), "");
    session.desktopSession.detect();

    QQuickItem *command = findQuickItem(window.page(), QLatin1String("toggleCommand"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->property("text").toString(), QStringLiteral("parlendoai --toggle"));
    QQuickItem *copy = findQuickItem(window.page(), QLatin1String("copyCommandButton"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->property("text").toString(), QStringLiteral("Copy"));
    QMetaObject::invokeMethod(copy, "clicked");
    EXPECT_EQ(session.clipboard.text(), QStringLiteral("parlendoai --toggle"));
    EXPECT_EQ(copy->property("text").toString(), QStringLiteral("Copied"));
    session.clipboard.takeOverText(QStringLiteral("something else"));
    EXPECT_EQ(copy->property("text").toString(), QStringLiteral("Copy"));
}

// What the desktop bound shows while it is bound, with which key to press where it is not the
// chosen one, and goes when the desktop withdraws it.
TEST(PreferencesQml, WhatTheDesktopBoundShowsWhileItIsBound)
{
    StorageEnv env;
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
    SettingsSession session(env.settings);
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads, session.keyBinding);
    PageWindow window(env, AppSupportedLocale::en, {640, 900});
    ASSERT_EQ(window.loadOver(QStringLiteral("HotkeyPage.qml"), &hotkey).toStdString(), "");
    QQuickItem *notice = window.item("boundTriggerNotice");
    QQuickItem *note = window.item("bindingNote");
    ASSERT_TRUE(notice && note);
    EXPECT_FALSE(notice->isVisible());

    emit session.keys.bindingChanged({QStringLiteral("global-shortcuts"), {}, {QStringLiteral("Ctrl+Alt+D")}});
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(window.item("boundTrigger")->property("text").toString(), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), hotkey.bindingNote());

    emit session.keys.bindingChanged({QStringLiteral("global-shortcuts"), {}, {QStringLiteral("Control_R")}});
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(note->isVisible());

    emit session.keys.bindingChanged({QStringLiteral("global-shortcuts"), QStringLiteral("session-closed"), {}});
    EXPECT_FALSE(notice->isVisible());
}

// Each drop-down of the appearance and hotkey pages, as a keyboard user meets it: it opens, the
// arrow keys move its highlight without a QML warning, Return chooses the highlighted option, and
// the page then goes, and the window with it, without a crash freeing the menu's rows.
TEST(PreferencesQml, EveryMenuOpensStepsChoosesAndGoesWithItsPage)
{
    StorageEnv env;
    SettingsSession session(env.settings);
    AppearancePageModel appearance(env.settings);
    HotkeyPageModel hotkey(env.settings, session.controller, session.desktopRoads, session.keyBinding);
    const struct {
        const char *file;
        QObject *model;
    } pages[] = {{"AppearancePage.qml", &appearance}, {"HotkeyPage.qml", &hotkey}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.file);
        QmlWarningGuard warnings;
        PageWindow window(env, AppSupportedLocale::en, {640, 900});
        ASSERT_EQ(window.loadOver(QString::fromLatin1(p.file), p.model).toStdString(), "");
        window.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
        chooseInEveryMenu(window.page());
    }
}

}  // namespace
}  // namespace parlendo::test
