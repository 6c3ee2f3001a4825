/*
 * Drives the hotkey from a fake key source and checks the session states, modes and log lines that
 * follow. A press of the chosen key arms the session and its release moves it to finalizing. Key
 * changes arrive through an event tap that needs accessibility trust, or through a monitor that
 * works without it. Listeners must be installed before a key has an effect, and installing again
 * has to replace the old ones. A tap that fails to start is retried on the shared scheduler, so
 * tests move its clock.
 */
#include "sessionharness.h"

using namespace std::chrono_literals;

namespace parlendo {
namespace {

class HotkeyMonitoringTest : public SessionHarness {};

TEST_F(HotkeyMonitoringTest, ShiftHeldAtThePressMakesATranslation)
{
    struct Case {
        const char *name;
        bool trusted;
        bool shiftBeforePress;
        bool shiftAfterPress;
        SessionMode mode;
        const char *modeLine;
    };
    // The flags show which listener saw the press: cgFlags is filled when trusted, nsFlags when
    // not. 262144 is the Control bit alone, and 393216 is Control plus Shift, 262144 + 131072.
    const Case cases[] = {
        {"plain press, trusted", true, false, false, SessionMode::transcribe,
         "cgFlags=262144 nsFlags=0 hasShift=false"},
        {"shift first, trusted", true, true, false, SessionMode::translate, "cgFlags=393216 nsFlags=0 hasShift=true"},
        {"shift first, untrusted", false, true, false, SessionMode::translate,
         "cgFlags=0 nsFlags=393216 hasShift=true"},
        {"shift after the press", true, false, true, SessionMode::transcribe,
         "cgFlags=262144 nsFlags=0 hasShift=false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        accessibility.setTrusted(c.trusted);
        // The pass before ended in finalizing, and a press has to find the session idle to arm it.
        controller.setState(VoiceSessionState::idle);
        // Installed again in each pass, because the choice of listener depends on the trust just
        // set.
        controller.installHotkeyMonitors();
        takeEvents();
        if (c.shiftBeforePress)
            keys.change(ModifierKey::LeftShift, ModifierFlag::Shift);
        press(c.shiftBeforePress ? ModifierFlag::Shift : 0);
        if (c.shiftAfterPress)
            keys.change(ModifierKey::LeftShift, ModifierFlag::Shift | ModifierFlag::Control);
        EXPECT_EQ(controller.currentSessionMode(), c.mode);
        EXPECT_TRUE(logs().contains(QStringLiteral("🔍 [模式检测] ") + QLatin1String(c.modeLine)))
            << logs().join('\n').toStdString();
        EXPECT_EQ(controller.state(), VoiceSessionState::armed);
        release();
        EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    }
}

TEST_F(HotkeyMonitoringTest, OnlyTheChosenKeyMakesEdges)
{
    settings.hotkey = HotkeyType::rightCommand;
    controller.installHotkeyMonitors();
    // Left and right Command share one flag, so the key code has to decide: this press sets the
    // right flag on the wrong key.
    keys.change(ModifierKey::LeftCommand, ModifierFlag::Command);
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);

    // Left Command still held: the right key's release keeps the Command bit, so no release edge.
    keys.change(ModifierKey::RightCommand, ModifierFlag::Command);
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);
    keys.change(ModifierKey::RightCommand, ModifierFlag::Command);
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);
    // Clears the Command bit, but from the key that was not chosen, so the session goes on.
    keys.change(ModifierKey::LeftCommand, 0);
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);
    keys.change(ModifierKey::RightCommand, 0);
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
}

TEST_F(HotkeyMonitoringTest, FnIsToldByItsFlagWhateverTheKey)
{
    settings.hotkey = HotkeyType::fn;
    controller.installHotkeyMonitors();
    takePrinted();
    keys.change(ModifierKey::Function, ModifierFlag::Function);
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);
    EXPECT_EQ(takePrinted().first(), QStringLiteral("🔑 [CGEvent] Fn pressed, flags=8388608 shift=false ctrl=false"));
    EXPECT_TRUE(logs().contains(QStringLiteral("hotkey(Fn): pressed mode=transcribe (state=Idle)")));
    // This event comes from Shift and lacks the Function bit. For Fn the missing bit alone counts
    // as a release, so the session is finalised.
    keys.change(ModifierKey::LeftShift, ModifierFlag::Shift);
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
}

TEST_F(HotkeyMonitoringTest, InstallLogsWhetherTheTrustGatedStreamIsThere)
{
    struct Case {
        const char *name;
        bool trusted;
        QStringList lines;
    };
    const Case cases[] = {
        {"trusted",
         true,
         {QStringLiteral("hotkey: installing monitors (右⌃)"), QStringLiteral("hotkey: CGEventTap installed"),
          QStringLiteral("hotkey: monitors installed (cgTap=true)")}},
        {"not trusted",
         false,
         {QStringLiteral("hotkey: installing monitors (右⌃)"),
          QStringLiteral("hotkey: CGEventTap skipped (accessibility not trusted)"),
          QStringLiteral("hotkey: monitors installed (cgTap=false)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        accessibility.setTrusted(c.trusted);
        takeEvents();
        controller.installHotkeyMonitors();
        EXPECT_EQ(logs(), c.lines);
        EXPECT_EQ(controller.isEventTapInstalled(), c.trusted);
        // The monitor does not depend on trust, so the hotkey still has a listener when the tap is
        // skipped.
        EXPECT_TRUE(controller.isGlobalMonitorInstalled());
    }
}

TEST_F(HotkeyMonitoringTest, InstallingTwiceLeavesOneOfEachListener)
{
    controller.installHotkeyMonitors();
    controller.installHotkeyMonitors();
    takeEvents();
    takePrinted();
    keys.change(ModifierKey::LeftShift, ModifierFlag::Shift);
    // A listener left over from the first install would log this change a second time.
    EXPECT_EQ(logs().size(), 1);
    press(ModifierFlag::Shift);
    EXPECT_EQ(takePrinted().filter(QStringLiteral("[CGEvent]")).size(), 1);
}

TEST_F(HotkeyMonitoringTest, FailingStreamIsRetriedFiveTimesWithGrowingDelays)
{
    // More failures than the first attempt, the monitor and five retries can use up, so no start
    // succeeds during the test.
    keys.failNextStarts(100);
    controller.installHotkeyMonitors();
    const auto retryLines = [this] {
        QStringList out;
        for (const QString &line : logs())
            if (line.contains(QLatin1String("tapCreate")))
                out << line;
        return out;
    };
    QStringList expected{QStringLiteral("hotkey: CGEvent.tapCreate FAILED, retry 1/5 in 2.0s")};
    EXPECT_EQ(retryLines(), expected);
    // The delay grows by two seconds with each retry, 2, 4, 6, 8 and 10, which makes 30 seconds in
    // all. The last entry is the failure of the fifth retry, after which no new one is planned.
    const std::pair<std::chrono::milliseconds, QString> later[] = {
        {2s, QStringLiteral("hotkey: CGEvent.tapCreate FAILED, retry 2/5 in 4.0s")},
        {4s, QStringLiteral("hotkey: CGEvent.tapCreate FAILED, retry 3/5 in 6.0s")},
        {6s, QStringLiteral("hotkey: CGEvent.tapCreate FAILED, retry 4/5 in 8.0s")},
        {8s, QStringLiteral("hotkey: CGEvent.tapCreate FAILED, retry 5/5 in 10.0s")},
        {10s, QStringLiteral("hotkey: CGEvent.tapCreate FAILED after 5 retries")},
    };
    for (const auto &[delay, line] : later) {
        // Checks just before and exactly at each due time, so a retry that comes early is noticed
        // as well as one that is missing.
        scheduler.advance(delay - 1ms);
        EXPECT_EQ(retryLines(), expected);
        scheduler.advance(1ms);
        // The log is not emptied between steps, so the expected list grows with it.
        expected << line;
        EXPECT_EQ(retryLines(), expected);
    }
    // Giving up must leave no timer behind.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_TRUE(logs().contains(QStringLiteral("hotkey: monitors installed (cgTap=false)")));
}

TEST_F(HotkeyMonitoringTest, RetryLaterSucceedsAndDrivesTheHotkey)
{
    keys.failNextStarts(2);  // the first tap attempt and the flags monitor
    controller.installHotkeyMonitors();
    EXPECT_FALSE(controller.isEventTapInstalled());
    // The first retry is due after two seconds. Both scripted failures are used up by then, so it
    // succeeds.
    scheduler.advance(2s);
    EXPECT_TRUE(controller.isEventTapInstalled());
    EXPECT_TRUE(logs().contains(QStringLiteral("hotkey: CGEventTap installed")));
    press();
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);
}

TEST_F(HotkeyMonitoringTest, ReinstallDropsARetryStillPending)
{
    keys.failNextStarts(1);
    // This install fails and leaves a retry pending. The next one succeeds at once and has to
    // cancel it.
    controller.installHotkeyMonitors();
    controller.installHotkeyMonitors();
    // Longer than the two seconds of the pending retry. Had it survived, a second tap would print
    // the press below twice.
    scheduler.advance(30s);
    takePrinted();
    press();
    EXPECT_EQ(takePrinted().filter(QStringLiteral("[CGEvent]")).size(), 1);
}

}  // namespace
}  // namespace parlendo
