// The real parlendoai binary on an X display with the accessibility bus: the main window opens on
// the dashboard, which shows the history already stored (today's count, the records, the newest
// texts) under its hero card.
#include "applauncher.h"
#include "core/paths.h"
#include "gtktextwindow.h"
#include "platform/defaults/defaultsstore.h"
#include "settings/historystore.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace parlendo {
namespace {

using test::AppLauncher;

constexpr int kWaitMs = 20000;

TEST(DashboardE2E, TheMainWindowOpensOnTheDashboardWithTheStoredHistory)
{
    AppLauncher app;
    app.writeSettings([](DefaultsStore &defaults) {
        defaults.setString(QStringLiteral("interface_language"), QStringLiteral("en"));
    });
    {
        const QString folder = app.home() + QStringLiteral("/data/") + QLatin1String(AppPaths::kAppFolder);
        ASSERT_TRUE(QDir().mkpath(folder));
        HistoryStore store(folder + QLatin1Char('/') + QLatin1String(HistoryStore::kFileName));
        const QDateTime now = QDateTime::currentDateTime();
        ASSERT_TRUE(store.insert(HistoryEntry::make(QStringLiteral("Dictated three days ago"), now.addDays(-3))));
        ASSERT_TRUE(store.insert(HistoryEntry::make(QStringLiteral("First words of the day"), now.addSecs(-2))));
        ASSERT_TRUE(store.insert(HistoryEntry::make(QStringLiteral("Newest words of the day"), now.addSecs(-1))));
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), kWaitMs));

    // The hero and the counts, read from the store through the app's one live history list.
    const QString label = QStringLiteral("label");
    EXPECT_TRUE(app.waitShowing(label, QStringLiteral("Speak, it's written")));
    EXPECT_TRUE(app.isShowing(label, QStringLiteral("Idle")));
    EXPECT_TRUE(app.isShowing(label, QStringLiteral("Today: 2 times")));
    EXPECT_TRUE(app.isShowing(label, QStringLiteral("Total records: 3 records")));
    QDir().mkpath(QStringLiteral(PARLENDO_SCREENSHOT_DIR));
    app.saveScreenshot(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/app-dashboard-en.png"));

    // The newest texts, further down the page.
    quint64 window = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = app.findWindow(QStringLiteral("ParlendoAi"))) != 0; }, kWaitMs));
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"mousemove", "--window", QString::number(window), "560",
                                                           "400", "click", "--repeat", "12", "5"}));
    EXPECT_TRUE(app.waitShowing(label, QStringLiteral("Newest words of the day")));
    EXPECT_TRUE(app.isShowing(label, QStringLiteral("First words of the day")));
    EXPECT_TRUE(app.isShowing(label, QStringLiteral("Dictated three days ago")));
    EXPECT_FALSE(app.isShowing(label, QStringLiteral("No dictations yet")));
    app.saveScreenshot(QStringLiteral(PARLENDO_SCREENSHOT_DIR "/app-dashboard-recent-en.png"));
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

}  // namespace
}  // namespace parlendo
