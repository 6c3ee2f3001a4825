// The real parlendoai binary on an X display with the accessibility bus, the model hub at a
// loopback server: the permissions step following the accessibility switch, and the whole first
// run clicked through to the main window with the hotkey listening.
#include "accessibilityswitch.h"
#include "applauncher.h"
#include "loopbackhttpserver.h"
#include "platform/defaults/defaultsstore.h"
#include "sherpamodels.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo {
namespace {

using test::AppLauncher;

// Upper limit in milliseconds, not a fixed pause: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 20000;
// Server path of the repository's files, to which "/tokens.txt" and the like are appended. It has
// to equal the path the app asks for, or the hub has nothing to answer with and the download step
// never completes.
const QString kSenseVoiceRepo =
    QStringLiteral("/morvessa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main");

// Settings written before the app starts. English is needed because the tests find buttons and
// headings by their English texts.
void firstRun(DefaultsStore &defaults)
{
    defaults.setString(QStringLiteral("interface_language"), QStringLiteral("en"));
    defaults.setBool(QStringLiteral("onboarding_completed"), false);
}

// Sends one half of a key stroke as a fake X event, so a caller needs a call with true and one
// with false, or the key stays held. The assertion ends only this function, not the calling test.
void pressKey(unsigned keycode, bool down)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display.get(), keycode, down ? True : False, CurrentTime);
    // Waits until the X server has processed the event, as the connection closes when the function
    // returns.
    XSync(display.get(), False);
}

TEST(OnboardingE2E, AccessibilityCardTurnsDoneWhenTheSwitchGoesOnWithoutAClick)
{
    // Declared before the app, so it is destroyed after it. The switch has to be off at the start,
    // or there would be no "Grant" button to wait for.
    test::AccessibilitySwitchedOff off;
    ASSERT_TRUE(off.switched());
    AppLauncher app;
    app.writeSettings([](DefaultsStore &defaults) {
        firstRun(defaults);
        // Opens the app directly at the permissions step; the other test, without this value,
        // starts at "Get Started".
        defaults.setInteger(QStringLiteral("onboarding_last_step"), 1);
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitShowing(QStringLiteral("heading"), QStringLiteral("Permissions")));
    ASSERT_TRUE(app.waitShowing(QStringLiteral("push button"), QStringLiteral("Grant")));
    // The sound server's microphone counts as granted: no skip.
    EXPECT_FALSE(app.isShowing(QStringLiteral("push button"), QStringLiteral("Skip for now")));

    // The test turns the switch on from outside and presses nothing, so the card has to notice the
    // change by itself.
    ASSERT_TRUE(test::setAccessibilityEnabled(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.isShowing(QStringLiteral("push button"), QStringLiteral("Grant")); },
                                kWaitMs));
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

TEST(OnboardingE2E, FirstRunClickedThroughEndsInTheMainWindowWithTheHotkeyListening)
{
    QTemporaryDir generated;
    const Result<test::SherpaModels> models = test::generateSherpaModels(generated.path());
    ASSERT_TRUE(models) << qPrintable(models.error().logText());
    // A file that can't be opened yields empty bytes, not a failure here; it would show up later
    // as a download that doesn't complete.
    auto bytes = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    test::LoopbackHttpServer hub;
    ASSERT_TRUE(hub.isListening());
    hub.serveBytes(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), bytes(models->senseVoiceTokens));
    hub.serveBytes(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx"), bytes(models->senseVoiceModel));

    AppLauncher app;
    // The environment is set before the start because a running process doesn't pick up later
    // changes. Main site and mirror both lead to the loopback hub, so whichever the app picks, it
    // gets the same files.
    app.setEnvironmentValue(QStringLiteral("PARLENDO_HUB_MAIN_SITE_URL"), hub.baseUrl().toString());
    app.setEnvironmentValue(QStringLiteral("PARLENDO_HUB_MIRROR_URL"), hub.baseUrl().toString());
    app.writeSettings(firstRun);
    ASSERT_TRUE(app.start());

    const QString button = QStringLiteral("push button");
    ASSERT_TRUE(app.waitShowing(button, QStringLiteral("Get Started")));
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Get Started")));
    // "Next" has the same name on several pages, so each page's heading is awaited before the
    // press; otherwise a press could land on the page before.
    ASSERT_TRUE(app.waitShowing(QStringLiteral("heading"), QStringLiteral("Permissions")));
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Next")));

    ASSERT_TRUE(app.waitShowing(QStringLiteral("heading"), QStringLiteral("Download the Models")));
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Download")));  // the speech model's card comes first
    ASSERT_TRUE(app.waitShowing(QStringLiteral("label"), QStringLiteral("Downloaded")));
    // Shows that the model came from the hub and wasn't already on disk.
    EXPECT_FALSE(hub.requests(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx")).isEmpty());
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Next")));

    ASSERT_TRUE(app.waitShowing(QStringLiteral("heading"), QStringLiteral("Choose Your Hotkey")));
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Next")));
    ASSERT_TRUE(app.waitShowing(QStringLiteral("heading"), QStringLiteral("Make It Yours")));
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Next")));
    ASSERT_TRUE(app.waitShowing(button, QStringLiteral("Start Using ParlendoAi")));
    ASSERT_TRUE(app.pressAccessible(button, QStringLiteral("Start Using ParlendoAi")));

    ASSERT_TRUE(app.waitForAccessible(QStringLiteral("list item"), QStringLiteral("Home"), kWaitMs));

    // Right Control, pressed again until the monitors, installed after the hand-over, hear it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each try sends a full stroke and then waits up to 1000 ms for the output, which
            // gives about twenty tries within the 20000 ms limit.
            pressKey(105, true);
            pressKey(105, false);
            return app.waitForOutput(QStringLiteral("hotkey DOWN"), 1000);
        },
        kWaitMs));
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    // Read after the process has ended, so it is the value the run left behind.
    EXPECT_TRUE(app.storedSetting(QStringLiteral("onboarding_completed")).toBool());
}

}  // namespace
}  // namespace parlendo
