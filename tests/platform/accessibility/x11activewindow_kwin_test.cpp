#include "gtktextwindow.h"
#include "platform/accessibility/linux/x11activewindow.h"

#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Under XWayland the X input focus does not go away while a native Wayland window is in front:
// it sits on a window of the compositor's own, which no key of ours should be sent to.
TEST(X11ActiveWindowUnderXWayland, ANativeWindowInFrontIsNoManagedX11Window)
{
    qputenv("GDK_BACKEND", "wayland");
    test::GtkTextWindow native(QStringLiteral("native entry"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(native.awaitFocus()) << native.failure().toStdString();
    X11ActiveWindow x11;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x11.focusedManagedWindow(); }, 10000));
    EXPECT_TRUE(x11.window().has_value()) << "the compositor's own window holds the X focus";

    qputenv("GDK_BACKEND", "x11");
    test::GtkTextWindow x11Entry(QStringLiteral("x11 entry"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(x11Entry.awaitFocus()) << x11Entry.failure().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x11.focusedManagedWindow().has_value(); }, 10000));
    EXPECT_EQ(x11.focusedManagedWindow(), x11.window());
}

}  // namespace
}  // namespace parlendo
