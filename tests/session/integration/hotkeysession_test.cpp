// The real key source and accessibility backends driving the session controller: another X client
// presses and releases Right Control while a GTK text field of a third process has the focus.
#include "core/scheduler.h"
#include "gtktextwindow.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "session/context/appnotifier.h"
#include "session/fake/fakesessionports.h"
#include "session/voiceinputsessioncontroller.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo {
namespace {

// XTestFakeKeyEvent takes a raw keycode, not a keysym, so which key this number presses depends on
// the X server's keymap.
constexpr unsigned kControlR = 105;
// An upper bound for each wait, not a fixed delay: qWaitFor returns as soon as its condition
// holds.
constexpr int kWaitMs = 10000;

// Opens a connection of its own for each call, so the event comes from a client other than the key
// source under test. The function must return void for ASSERT_NE to compile, and a failed
// assertion leaves only this helper, not the calling test.
void pressKey(unsigned keycode, bool down)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display.get(), keycode, down ? True : False, CurrentTime);
    // Sends the buffered request and waits until the server has processed it, before the
    // connection closes on return.
    XSync(display.get(), False);
}

TEST(HotkeySession, RightControlFromAnotherClientRecordsForTheFocusedFieldAndHandsOver)
{
    QtScheduler scheduler;
    FakeSessionSettings settings;
    XInput2ModifierKeySource keys;
    AtspiAccessibility accessibility;
    FakeSleepNotifier sleep;
    FakeLocalAudioCapture audio;
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch dispatch;
    RecordingFinalTextPipeline finalText;
    RecordingIndicatorRouter indicators;
    FakeSceneDetector scenes;
    FakePermissionGrants grants;
    FakeAccessibilityGuide guide;
    AppNotifier notifier;
    // Declared after everything it is wired to, so it is destroyed before them.
    VoiceInputSessionController controller{SessionServices{settings, scheduler, keys, accessibility, sleep, audio,
                                                           systemSpeech, dispatch, finalText, indicators, scenes,
                                                           grants, guide, notifier}};
    QStringList states;
    controller.onStateChanged = [&](const QString &state) { states << state; };

    test::GtkTextWindow window(QStringLiteral("parlendo-dictation-target"), test::GtkTextWindow::Field::text);
    const std::optional<QRect> frame = window.focus();
    ASSERT_TRUE(frame.has_value());
    // Window focus and the accessibility report of it arrive separately. The key must not go down
    // before the backend knows the element, since the assertions after arming expect its process,
    // frame and text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibility.focusedElement() != nullptr; }, kWaitMs));

    controller.installHotkeyMonitors();
    ASSERT_TRUE(keys.isRunning());

    pressKey(kControlR, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == VoiceSessionState::armed; }, kWaitMs));
    EXPECT_EQ(controller.capturedFocusPID(), window.pid());
    EXPECT_EQ(controller.capturedElementFrame(), frame);
    EXPECT_EQ(controller.baseText(), QStringLiteral("hello field"));
    EXPECT_EQ(audio.starts, 1);

    pressKey(kControlR, false);
    // The release reaches the controller through the event loop, which qWaitFor keeps running. The
    // dispatch double records the call, and the session is then still finalizing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dispatch.calls.empty(); }, kWaitMs));
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    EXPECT_EQ(dispatch.calls.front(), std::make_pair(ASRProviderType::senseVoice, controller.currentSession()));
    EXPECT_EQ(states, (QStringList{QStringLiteral("Armed"), QStringLiteral("Finalizing")}));
}

}  // namespace
}  // namespace parlendo
