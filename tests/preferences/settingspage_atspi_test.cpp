// The accessibility chip over the real trust check, under a private D-Bus with the accessibility
// bus and an X server: with assistive technologies off it reads "not granted"; switching them on
// elsewhere turns it "granted" within the poll, with no click.
#include "accessibilityswitch.h"
#include "core/scheduler.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "settingspagewindow.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(SettingsPageOnAtspi, SwitchingAccessibilityOnTurnsTheChipGrantedWithoutAClick)
{
    test::AccessibilitySwitchedOff off;
    ASSERT_TRUE(off.switched());

    test::SettingsPageWindow window;
    AtspiAccessibility accessibility;
    QtScheduler scheduler;
    SettingsView view(SettingsView::Services{window.settings,
                                             window.defaults,
                                             window.devices,
                                             window.grants,
                                             accessibility,
                                             window.desktopRoads,
                                             window.privacy,
                                             scheduler,
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             {}});
    ASSERT_EQ(window.load(&view).toStdString(), "");
    window.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));

    QQuickItem *chip = window.item("accessibilityChip");
    ASSERT_NE(chip, nullptr);
    QSignalSpy granted(&view, &SettingsView::accessibilityGrantedChanged);
    // The reading of the appearance answers "not granted": nothing changes, the chip says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.trustReadingOut(); }, 5000));
    EXPECT_FALSE(view.accessibilityGranted());
    EXPECT_EQ(chip->property("text").toString(), window.localizer.text(QStringLiteral("common.not_granted")));

    ASSERT_TRUE(test::setAccessibilityEnabled(true));
    ASSERT_TRUE(granted.wait(3 * SettingsView::kPermissionPollInterval.count()));
    EXPECT_TRUE(view.accessibilityGranted());
    EXPECT_EQ(chip->property("text").toString(), window.localizer.text(QStringLiteral("common.granted")));
}

}  // namespace
}  // namespace parlendo
