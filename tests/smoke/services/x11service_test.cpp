/*
 * Checks that the X server named by DISPLAY has the screen and input extensions the tests rely on,
 * and that Qt runs on its xcb platform. Each test opens its own connection.
 */
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace {

struct DisplayClose {
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

// Null when no server answers; unique_ptr then skips the deleter, so XCloseDisplay is not called
// on null.
DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

TEST(X11Service, DisplayAnswersWithItsScreenAndQtUsesIt)
{
    const DisplayPtr display = openDisplay();
    ASSERT_TRUE(display) << "DISPLAY=" << qgetenv("DISPLAY").constData();
    const int screen = DefaultScreen(display.get());
    EXPECT_EQ(DisplayWidth(display.get(), screen), 1280);
    EXPECT_EQ(DisplayHeight(display.get(), screen), 800);
    EXPECT_EQ(DefaultDepth(display.get(), screen), 24);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// Hotkeys listen through XInput 2.2 raw events and synthetic keys go through XTest.
TEST(X11Service, HasTheInputExtensionsTheHotkeysNeed)
{
    const DisplayPtr display = openDisplay();
    ASSERT_TRUE(display);
    int opcode = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error));
    int major = 2, minor = 2;
    EXPECT_EQ(XIQueryVersion(display.get(), &major, &minor), Success);
    // Both numbers now hold the server's answer: 2.2 gives 202, and 3.0 gives 300 despite its
    // lower minor. The XTest query below overwrites them.
    EXPECT_GE(major * 100 + minor, 202);
    EXPECT_TRUE(XTestQueryExtension(display.get(), &event, &error, &major, &minor));
}

}  // namespace
