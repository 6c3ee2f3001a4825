// The tray menu's rows and what they do.
#include "app/appmenu.h"
#include "app/fake/appdoubles.h"
#include "app/recordingstatus.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/usagecountssync.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

class AppMenuTest : public ::testing::Test {
protected:
    // Reduces the menu to its actions in order, so a test can compare the layout without depending
    // on the row texts.
    QList<AppMenuRow::Action> actions() const
    {
        QList<AppMenuRow::Action> list;
        for (const AppMenuRow &row : menu.rows(AppSupportedLocale::en))
            list.append(row.action);
        return list;
    }

    // Declaration order matters from here on: settings is built from the four doubles above it,
    // and menu from settings, status and translator. Members are destroyed in reverse, so the menu
    // goes before what it refers to.
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    RecordingIndicatorsHide indicators;
    NoUsageCountsSync usageSync;
    ASRSettings settings{defaults, loginItem, indicators, usageSync};
    RecordingStatus status;
    RecordingTranslatorPanel translator;
    int opens = 0;
    int quits = 0;
    AppMenu menu{settings, status, translator, {[this] { ++opens; }, [this] { ++quits; }}};
};

TEST_F(AppMenuTest, RowsFollowTheTranslatorSwitchAndTheStateText)
{
    using A = AppMenuRow::Action;
    settings.setTranslatorEnabled(false);
    // The comparison covers order and separators as well: nine rows with the translator off, ten
    // with it on, where openTranslator comes directly after openApp.
    EXPECT_EQ(actions(), (QList<A>{A::none, A::none, A::openApp, A::none, A::launchAtLogin, A::developerMode,
                                   A::betaUpdates, A::none, A::quit}));
    settings.setTranslatorEnabled(true);
    EXPECT_EQ(actions(), (QList<A>{A::none, A::none, A::openApp, A::openTranslator, A::none, A::launchAtLogin,
                                   A::developerMode, A::betaUpdates, A::none, A::quit}));
    // The first row shows the state text as stored, not translated: the rows are requested in
    // English, yet the initial text is Chinese.
    EXPECT_EQ(menu.rows(AppSupportedLocale::en).first().text, QStringLiteral("待机"));
    // The same menu object shows the new state because rows() reads the status at the call.
    status.setStateText(QStringLiteral("Recording"));
    EXPECT_EQ(menu.rows(AppSupportedLocale::en).first().text, QStringLiteral("Recording"));
}

TEST_F(AppMenuTest, DeveloperModeRowIsAFixedTextPerLanguage)
{
    const std::pair<AppSupportedLocale, const char *> texts[] = {
        {AppSupportedLocale::zhHans, "开发者模式"},     {AppSupportedLocale::en, "Developer Mode"},
        {AppSupportedLocale::ja, "開発者モード"},       {AppSupportedLocale::ko, "개발자 모드"},
        {AppSupportedLocale::fr, "Mode développeur"},   {AppSupportedLocale::de, "Entwicklermodus"},
        {AppSupportedLocale::es, "Modo desarrollador"},
    };
    for (const auto &[locale, text] : texts) {
        bool found = false;
        // The row is looked up by its action, so its position does not matter here. The found flag
        // keeps a missing row from passing without a comparison.
        for (const AppMenuRow &row : menu.rows(locale)) {
            if (row.action == AppMenuRow::Action::developerMode) {
                EXPECT_EQ(row.text, QString::fromUtf8(text));
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(AppMenuTest, RowsActOnTheirTargets)
{
    menu.trigger(AppMenuRow::Action::developerMode);
    menu.trigger(AppMenuRow::Action::betaUpdates);
    menu.trigger(AppMenuRow::Action::openTranslator);
    menu.trigger(AppMenuRow::Action::openApp);
    menu.trigger(AppMenuRow::Action::quit);
    EXPECT_TRUE(settings.developerMode());
    EXPECT_TRUE(settings.receiveBetaUpdates());
    // Each action was triggered once, so a count of exactly one also rules out a row that fires
    // twice or sets off another's target.
    EXPECT_EQ(translator.shows, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(quits, 1);
    // The rows are requested again after the trigger, which shows that the check mark follows the
    // setting.
    for (const AppMenuRow &row : menu.rows(AppSupportedLocale::en)) {
        if (row.action == AppMenuRow::Action::developerMode) {
            EXPECT_TRUE(row.checked);
        }
    }
}

}  // namespace
}  // namespace parlendo
