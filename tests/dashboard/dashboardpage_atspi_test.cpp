// The accessibility row over the real trust check, under a private D-Bus with the accessibility bus
// and an X server: with assistive technologies off the row offers its button; switching them on
// elsewhere turns the row granted within the poll, with no click.
#include "accessibilityswitch.h"
#include "core/scheduler.h"
#include "dashboardpagewindow.h"
#include "platform/accessibility/linux/atspiaccessibility.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(DashboardOnAtspi, SwitchingAccessibilityOnTurnsTheRowGrantedWithoutAClick)
{
    test::AccessibilitySwitchedOff off;
    ASSERT_TRUE(off.switched());

    test::DashboardPageWindow window;
    AtspiAccessibility accessibility;
    QtScheduler scheduler;
    DashboardPage page(DashboardPage::Services{[](DashboardPage::AudioLevelCallback) {}, window.history, *window.usage,
                                               window.grants, accessibility, window.desktopRoads, window.privacy,
                                               window.updates, scheduler});
    page.appear();
    ASSERT_EQ(window.load(&page).toStdString(), "");
    window.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));

    QSignalSpy granted(&page, &DashboardPage::accessibilityGrantedChanged);
    QQuickItem *row = window.item("accessibilityRow");
    QQuickItem *button = test::findQuickItem(row, QLatin1String("grantButton"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(page.accessibilityGranted());
    EXPECT_TRUE(button->isVisible());

    ASSERT_TRUE(test::setAccessibilityEnabled(true));
    ASSERT_TRUE(granted.wait(3 * DashboardPage::kPermissionPollInterval.count()));
    EXPECT_TRUE(page.accessibilityGranted());
    EXPECT_FALSE(button->isVisible());
    page.disappear();
}

}  // namespace
}  // namespace parlendo
