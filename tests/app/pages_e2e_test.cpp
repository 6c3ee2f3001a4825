// The real parlendoai binary: every sidebar row's page shows and goes again without the QML engine
// printing a warning, so that a page's real error stands out in the log.
#include "applauncher.h"
#include "gtktextwindow.h"
#include "platform/defaults/defaultsstore.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace parlendo {
namespace {

constexpr int kWaitMs = 20000;

// The engine prints each of its warnings with the document's location: "qrc:/…/X.qml:74: …".
QStringList qmlWarnings(const QString &output)
{
    static const QRegularExpression location(QStringLiteral(R"(\.qml:\d+)"));
    return output.split(QLatin1Char('\n')).filter(location);
}

bool isSelected(const test::AppLauncher &app, const QString &row)
{
    const QString wanted = QStringLiteral("list item\t") + row + QLatin1Char('\t');
    for (const QString &line : app.accessibleTree()) {
        const QString entry = line.section(QLatin1Char(' '), 1);
        if (entry.startsWith(wanted))
            return entry.section(QLatin1Char('\t'), 2, 2).split(QLatin1Char(',')).contains(QStringLiteral("selected"));
    }
    return false;
}

// The sidebar's rows take taps, not accessible actions: a click in the middle of the row.
void openRow(test::AppLauncher &app, const QString &row)
{
    const QRect extents = app.accessibleExtents(QStringLiteral("list item"), row);
    ASSERT_FALSE(extents.isEmpty()) << row.toStdString();
    const QPoint centre = extents.center();
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isSelected(app, row); }, kWaitMs)) << row.toStdString();
}

// The names of the drop-downs the page shows, in the order the accessibility tree lists them.
QStringList shownMenus(const test::AppLauncher &app)
{
    QStringList names;
    for (const QString &line : app.accessibleTree()) {
        const QString entry = line.section(QLatin1Char(' '), 1);
        if (entry.startsWith(QStringLiteral("combo box\t"))
            && entry.section(QLatin1Char('\t'), 2, 2).split(QLatin1Char(',')).contains(QStringLiteral("showing")))
            names << entry.section(QLatin1Char('\t'), 1, 1);
    }
    return names;
}

// The list rows on screen: the sidebar's, and an open drop-down's.
int shownListRows(const test::AppLauncher &app)
{
    int rows = 0;
    for (const QString &line : app.accessibleTree()) {
        const QString entry = line.section(QLatin1Char(' '), 1);
        rows += entry.startsWith(QStringLiteral("list item\t"))
                && entry.section(QLatin1Char('\t'), 2, 2).split(QLatin1Char(',')).contains(QStringLiteral("showing"));
    }
    return rows;
}

bool pressKeys(const QStringList &keys)
{
    return test::runToEnd(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

TEST(PagesInTheApp, EveryPageShowsAndGoesWithoutAQmlWarning)
{
    test::AppLauncher app;
    app.writeSettings([](DefaultsStore &defaults) { defaults.setString(QStringLiteral("interface_language"), "en"); });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), kWaitMs));
    ASSERT_TRUE(app.waitUntilInPlace(QStringLiteral("ParlendoAi")));

    const QStringList rows{"Voice Input", "Translator", "History", "Models",   "Lab",
                           "Hotkey",      "Appearance", "Privacy", "Settings", "Home"};
    for (int round = 0; round < 2; ++round) {
        for (const QString &row : rows) {
            SCOPED_TRACE(row.toStdString());
            ASSERT_NO_FATAL_FAILURE(openRow(app, row));
        }
    }
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_EQ(qmlWarnings(app.output()).join(QLatin1Char('\n')).toStdString(), "");
}

// A user opens a drop-down on each page that has them (a click shows its rows, the arrow keys
// step through them, Escape closes it), leaves the page, comes back, and quits with a menu open:
// the app stays up until it is asked to end, and then ends cleanly.
TEST(PagesInTheApp, LeavingAPageAndQuittingAfterItsMenusShowedKeepsTheAppUp)
{
    test::AppLauncher app;
    app.writeSettings([](DefaultsStore &defaults) { defaults.setString(QStringLiteral("interface_language"), "en"); });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), kWaitMs));
    ASSERT_TRUE(app.waitUntilInPlace(QStringLiteral("ParlendoAi")));

    for (const QString row : {"Appearance", "Hotkey", "Settings", "Appearance"}) {
        SCOPED_TRACE(row.toStdString());
        ASSERT_NO_FATAL_FAILURE(openRow(app, row));
        QStringList menus;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(menus = shownMenus(app)).isEmpty(); }, kWaitMs));
        for (const QString &menu : menus) {
            SCOPED_TRACE(menu.toStdString());
            const QRect extents = app.accessibleExtents(QStringLiteral("combo box"), menu);
            if (extents.isEmpty())
                continue;  // scrolled out of the page's view
            const int closedRows = shownListRows(app);
            const QPoint centre = extents.center();
            ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"mousemove", QString::number(centre.x()),
                                                                   QString::number(centre.y()), "click", "1"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownListRows(app) > closedRows; }, kWaitMs));
            ASSERT_TRUE(pressKeys({"Down", "Up", "Escape"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownListRows(app) == closedRows; }, kWaitMs));
        }
        ASSERT_NO_FATAL_FAILURE(openRow(app, QStringLiteral("Home")));
        ASSERT_EQ(app.process().state(), QProcess::Running);
    }
    ASSERT_NO_FATAL_FAILURE(openRow(app, QStringLiteral("Settings")));
    const QRect first = app.accessibleExtents(QStringLiteral("combo box"), shownMenus(app).value(0));
    ASSERT_FALSE(first.isEmpty());
    const int closedRows = shownListRows(app);
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"mousemove", QString::number(first.center().x()),
                                                           QString::number(first.center().y()), "click", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownListRows(app) > closedRows; }, kWaitMs));
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_EQ(qmlWarnings(app.output()).join(QLatin1Char('\n')).toStdString(), "");
}

}  // namespace
}  // namespace parlendo
