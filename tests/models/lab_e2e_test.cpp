// The real parlendoai binary: the sidebar's Lab row opens the lab page the composition registers.
#include "applauncher.h"
#include "gtktextwindow.h"
#include "platform/defaults/defaultsstore.h"

#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr int kWaitMs = 20000;

TEST(LabPageInTheApp, TheLabRowOpensTheLabPage)
{
    test::AppLauncher app;
    app.writeSettings([](DefaultsStore &defaults) { defaults.setString(QStringLiteral("interface_language"), "en"); });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Lab"), kWaitMs));
    quint64 window = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = app.findWindow(QStringLiteral("ParlendoAi"))) != 0; }, kWaitMs));
    // The sidebar's rows take taps, not accessible actions: the Lab row at its place in a window of
    // the default size.
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                               {"mousemove", "--window", QString::number(window), "61", "273", "click", "1"}));
    EXPECT_TRUE(app.waitForAccessible(QStringLiteral("push button"), QStringLiteral("Import file"), kWaitMs))
        << app.output().toStdString();
    EXPECT_TRUE(app.waitForAccessible(QStringLiteral("push button"), QStringLiteral("Reset"), kWaitMs));
}

}  // namespace
}  // namespace parlendo
