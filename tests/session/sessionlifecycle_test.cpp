/*
 * Drives the controller through whole dictation sessions on the virtual clock and compares the
 * reports and the calls that reach the doubles. A session is Armed when it starts, Recording once
 * a first audio level arrives and Finalizing after the finish; when the tail wait has passed, its
 * provider and number land in dispatch.calls. Time moves on only through scheduler.advance, so a
 * test can stop one millisecond before a deadline. takeEvents and takePrinted empty their lists,
 * so an expectation after them covers the last step alone, while logs() reads the events and
 * leaves them in place.
 */
#include "sessionharness.h"

using namespace std::chrono_literals;

namespace parlendo {
namespace {

// Gives the tests a focused field and installed hotkey monitors. Both lists are emptied last, so
// whatever the set-up reported cannot enter the exact comparisons.
class SessionLifecycleTest : public SessionHarness {
protected:
    void SetUp() override
    {
        // A start captures the focused field, so its text comes back as baseText='hello' and its
        // rectangle as "show 100,200 300x30".
        focusField(QStringLiteral("hello"));
        controller.installHotkeyMonitors();
        takeEvents();
        takePrinted();
    }
};

// Whole lists are compared, so the order of the reports is checked as well as their text.
TEST_F(SessionLifecycleTest, PressAndReleaseRunOneSessionWithExactReports)
{
    press();
    // The [NSEvent] line stands last because the whole session start runs before that report of
    // the same key press. The empty error belongs to a normal start.
    EXPECT_EQ(takeEvents(),
              QStringList({
                  QStringLiteral("log: 🔍 [模式检测] cgFlags=262144 nsFlags=0 hasShift=false"),
                  QStringLiteral("log: hotkey(右⌃): pressed mode=transcribe (state=Idle)"),
                  QStringLiteral("log: session: start (SenseVoice)"),
                  QStringLiteral("state: Armed"),
                  QStringLiteral("error: "),
                  QStringLiteral("log: realtime: captured target, baseText='hello'"),
                  QStringLiteral("log: [DupDebug] s=1 | startSession/captured | focusPid=4242 value=len=5 preview=hello"
                                 " | base=len=5 preview=hello interim=empty injected=0"),
                  QStringLiteral("log: 🔑 [NSEvent] keyCode=62 flags=262144 shift=false ctrl=true fn=false"),
              }));
    // The s= number is the session's. It is 0 until startSession raises it to 1, so the two hotkey
    // lines before the start still carry 0.
    EXPECT_EQ(takePrinted(),
              QStringList({
                  QStringLiteral("🔑 [CGEvent] key=62 pressed, flags=262144 shift=false ctrl=true"),
                  QStringLiteral("[ParlendoAi][DupTrace] s=0 | CGEventTap → hotkey isDown=true"),
                  QStringLiteral("[ParlendoAi][DupTrace] s=0 | hotkey DOWN state=Idle"),
                  QStringLiteral("[ParlendoAi][DupTrace] s=1 | startSession provider=SenseVoice"),
                  QStringLiteral("[ParlendoAi][DupTrace] s=1 | capture AX baseText len=5 preview=hello"),
                  QStringLiteral(
                      "[ParlendoAi][DupDebug] s=1 | startSession/captured | focusPid=4242 value=len=5 preview=hello"
                      " | base=len=5 preview=hello interim=empty injected=0"),
              }));
    EXPECT_EQ(audio.starts, 1);

    // The first level turns Armed into Recording, and the level itself is reported before the
    // state.
    audio.deliverLevel(0.5f);
    EXPECT_EQ(takeEvents(), QStringList({QStringLiteral("level: 0.5"), QStringLiteral("state: Recording")}));

    // Holding for 1000 ms gives the shortest tail wait, 200 ms, which the log line below names
    // together with the recorded time.
    scheduler.advance(1000ms);
    release();
    EXPECT_EQ(takeEvents(), QStringList({
                                QStringLiteral("log: hotkey(右⌃): released (state=Recording)"),
                                QStringLiteral("log: session: finish (SenseVoice)"),
                                QStringLiteral("state: Finalizing"),
                                QStringLiteral("log: session: [TailBuffer] 等待200ms (录音1000ms)"),
                                QStringLiteral("log: 🔑 [NSEvent] keyCode=62 flags=0 shift=false ctrl=false fn=false"),
                            }));
    EXPECT_EQ(takePrinted(),
              QStringList({
                  QStringLiteral("[ParlendoAi][DupTrace] s=1 | CGEventTap → hotkey isDown=false"),
                  QStringLiteral("[ParlendoAi][DupTrace] s=1 | hotkey UP state=Recording"),
                  QStringLiteral("[ParlendoAi][DupTrace] s=1 | finishSession → finalizing provider=SenseVoice"),
                  QStringLiteral("⏱️ [Perf] finishSession: state+floatingUpdate 0.0ms"),
              }));
    // This list was not emptied since the press. The first two calls come from the start, the next
    // two from the audio level and the last from the finish.
    EXPECT_EQ(indicators.calls, QStringList({
                                    QStringLiteral("setPhase recording"),
                                    QStringLiteral("show 100,200 300x30"),
                                    QStringLiteral("level 0.5"),
                                    QStringLiteral("setPhase recording"),
                                    QStringLiteral("setPhase transcribing"),
                                }));

    // The capture keeps running through the tail wait; only then is the recording handed over.
    scheduler.advance(199ms);
    EXPECT_TRUE(dispatch.calls.empty());
    scheduler.advance(1ms);
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(dispatch.calls.size(), 1u);
    EXPECT_EQ(dispatch.calls[0], std::make_pair(ASRProviderType::senseVoice, quint64(1)));
}

// The expected waits follow max(200, 300 - held) in milliseconds: 0 gives 300, 50 gives 250, at
// 100 both limits meet at 200, and 2000 stays at 200. No audio level is delivered, so these
// sessions are finished straight from Armed.
TEST_F(SessionLifecycleTest, TailWaitGivesAtLeastPointTwoSecondsAndPointThreeInAll)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds held;
        std::chrono::milliseconds wait;
    };
    const Case cases[] = {
        {"released at once", 0ms, 300ms},
        {"released after 50 ms", 50ms, 250ms},
        {"released after 100 ms", 100ms, 200ms},
        {"released after 2 s", 2000ms, 200ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dispatch.calls.clear();
        controller.startSession();
        scheduler.advance(c.held);
        // Drops the reports of the start, so that logs() below sees the finish of this case alone.
        takeEvents();
        controller.finishSession();
        EXPECT_TRUE(logs().contains(
            QStringLiteral("session: [TailBuffer] 等待%1ms (录音%2ms)").arg(c.wait.count()).arg(c.held.count())));
        // Stops one millisecond short, then takes the last step, which pins the wait to the exact
        // millisecond from both sides.
        scheduler.advance(c.wait - 1ms);
        EXPECT_TRUE(dispatch.calls.empty());
        scheduler.advance(1ms);
        EXPECT_EQ(dispatch.calls.size(), 1u);
        // All cases share one controller. Without leaving Finalizing here, the startSession of the
        // next case would begin nothing.
        controller.setState(VoiceSessionState::committed);
    }
}

// The clock is not advanced between finish and check, so a tail wait of any length would leave
// dispatch.calls empty. The audio double is not started either, since this provider runs through
// systemSpeech.
TEST_F(SessionLifecycleTest, AppleProviderHandsOverAtOnceWithoutTailWait)
{
    settings.providerValue = ASRProviderType::apple;
    controller.startSession();
    controller.finishSession();
    ASSERT_EQ(dispatch.calls.size(), 1u);
    EXPECT_EQ(dispatch.calls[0].first, ASRProviderType::apple);
    EXPECT_EQ(audio.starts, 0);
    EXPECT_EQ(systemSpeech.calls, QStringList({QStringLiteral("startClassic")}));
}

// A finish while Finalizing writes its two lines and changes no state. A second hand-over would
// deliver the same recording twice.
TEST_F(SessionLifecycleTest, SecondFinishIsIgnoredAndNeverHandsOverTwice)
{
    controller.startSession();
    controller.finishSession();
    takeEvents();
    takePrinted();
    controller.finishSession();
    EXPECT_EQ(takeEvents(), QStringList({QStringLiteral("log: session: finish 忽略 (已在 finalizing，避免重复上屏)")}));
    EXPECT_EQ(takePrinted(),
              QStringList({QStringLiteral("[ParlendoAi][DupTrace] s=1 | finishSession 忽略 (已在 finalizing)")}));
    // One second is well past the 300 ms wait of a session finished at once, so a second timer
    // would have shown itself by now.
    scheduler.advance(1s);
    EXPECT_EQ(dispatch.calls.size(), 1u);
}

TEST_F(SessionLifecycleTest, FinishWithNothingRunningNamesTheState)
{
    controller.finishSession();
    EXPECT_EQ(takeEvents(), QStringList({QStringLiteral("log: session: finish 忽略 (state=Idle)")}));
    EXPECT_EQ(takePrinted(),
              QStringList({QStringLiteral("[ParlendoAi][DupTrace] s=0 | finishSession 忽略 state=Idle")}));
}

// The clock stands still throughout, so the first session stays in its tail wait. The second press
// sets the mode from the modifiers held at that moment but leaves the running session in place.
TEST_F(SessionLifecycleTest, PressWhileFinalizingStartsNothingButRereadsShift)
{
    press();
    audio.deliverLevel(0.1f);
    release();
    // Removes the start line of the first press, which would otherwise make the check for a
    // missing start fail.
    takeEvents();
    press(ModifierFlag::Shift);
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    EXPECT_EQ(controller.currentSessionMode(), SessionMode::translate);
    EXPECT_FALSE(logs().contains(QStringLiteral("session: start (SenseVoice)")));
    EXPECT_TRUE(logs().contains(QStringLiteral("hotkey(右⌃): pressed mode=translate (state=Finalizing)")));
    takeEvents();
    release();
    // The release is logged as a key event and no finish line follows, not even an ignored one.
    EXPECT_EQ(logs(), QStringList({
                          QStringLiteral("hotkey(右⌃): released (state=Finalizing)"),
                          QStringLiteral("🔑 [NSEvent] keyCode=62 flags=0 shift=false ctrl=false fn=false"),
                      }));
    EXPECT_EQ(audio.starts, 1);
}

TEST_F(SessionLifecycleTest, ManualEntriesRefuseInTheWrongState)
{
    controller.manualStart();
    audio.deliverLevel(0.1f);
    takeEvents();
    controller.manualStart();
    // The refused call logs its entry first and then the state that stopped it.
    EXPECT_EQ(logs(), QStringList({QStringLiteral("manual: startSession()"),
                                   QStringLiteral("manual: ignored (state=Recording)")}));
    controller.manualStop();
    controller.manualStop();
    // The events were not emptied since the second start, so only the last line is compared. The
    // first manualStop has already moved the session to Finalizing.
    EXPECT_TRUE(logs().endsWith(QStringLiteral("manual: ignored (state=Finalizing)")));
}

// Dropping differs from finishing: the interim text is cleared and the state goes straight to Idle
// without passing Finalizing.
TEST_F(SessionLifecycleTest, SleepDuringRecordingDropsTheSession)
{
    controller.startSession();
    audio.deliverLevel(0.2f);
    takeEvents();
    indicators.calls.clear();
    sleep.goToSleep();
    EXPECT_EQ(takeEvents(), QStringList({
                                QStringLiteral("log: system: 系统即将睡眠，停止录音"),
                                QStringLiteral("interim: "),
                                QStringLiteral("state: Idle"),
                            }));
    EXPECT_EQ(indicators.calls, QStringList({QStringLiteral("hideAll")}));
    EXPECT_FALSE(audio.isRunning());
    EXPECT_EQ(audio.stops, 1);
    // Lets far more time pass than a tail wait takes, to show that no hand-over was left on the
    // scheduler.
    scheduler.advance(10s);
    EXPECT_TRUE(dispatch.calls.empty());
}

// These system events end a session while it is Recording, as the tests around this one show. In
// Finalizing the hand-over still has to arrive, here after the full 300 ms because nothing was
// held.
TEST_F(SessionLifecycleTest, SystemEventsLeaveArmedAndFinalizingSessionsAlone)
{
    controller.startSession();
    audio.changeConfiguration();
    sleep.goToSleep();
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);

    audio.deliverLevel(0.2f);
    controller.finishSession();
    sleep.goToSleep();
    audio.changeConfiguration();
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    scheduler.advance(300ms);
    EXPECT_EQ(dispatch.calls.size(), 1u);
}

TEST_F(SessionLifecycleTest, AudioConfigurationChangeDuringRecordingDropsTheSession)
{
    controller.startSession();
    audio.deliverLevel(0.2f);
    takeEvents();
    audio.changeConfiguration();
    EXPECT_EQ(takeEvents().first(), QStringLiteral("log: system: 音频配置变更，停止录音"));
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
}

// The code and the technical message go to the log, while the error callback gets the text meant
// for the user.
TEST_F(SessionLifecycleTest, CaptureThatFailsToStartEndsInIdleWithTheError)
{
    audio.startError =
        Error::make(QStringLiteral("audio.noInput"), QStringLiteral("no source"), QStringLiteral("没有可用的麦克风"));
    controller.startSession();
    // Skips the five reports of a normal start: the start line, Armed, the empty error, the
    // captured target and its debug line. The session was started directly, so there are no hotkey
    // lines before them.
    const QStringList tail = takeEvents().mid(5);
    EXPECT_EQ(tail, QStringList({
                        QStringLiteral("log: session: start FAILED: audio.noInput: no source"),
                        QStringLiteral("error: 识别启动失败：没有可用的麦克风"),
                        QStringLiteral("state: Idle"),
                    }));
    EXPECT_EQ(indicators.calls.last(), QStringLiteral("hideAll"));
}

// Answers carry the session number they belong to, and one with an older number is dropped without
// a report. Otherwise a slow recogniser could put old text into a new dictation or end it with an
// old error.
TEST_F(SessionLifecycleTest, LateAnswersOfAnOlderSessionAreDropped)
{
    controller.startSession();
    controller.finishSession();
    scheduler.advance(300ms);
    const quint64 first = dispatch.calls.at(0).second;
    bool timedOut = false;
    // The time-out runs its callback while the first session is still Finalizing, and failSession
    // brings the controller to Idle so that a second session can start.
    controller.scheduleFinishTimeout(first, 60s, [&] {
        timedOut = true;
        controller.failSession(first, {}, QStringLiteral("识别超时"));
    });
    scheduler.advance(60s);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);

    controller.startSession();
    const quint64 second = controller.currentSession();
    ASSERT_NE(first, second);
    takeEvents();
    controller.deliverFinalText(first, QStringLiteral("late text"));
    controller.failSession(first, QStringLiteral("sense-voice: error"), QStringLiteral("识别失败"));
    EXPECT_TRUE(finalText.texts.empty());
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(controller.state(), VoiceSessionState::armed);

    // The second session is still Armed, so the text is accepted because of its number and not
    // because of the state.
    controller.deliverFinalText(second, QStringLiteral("fresh text"));
    ASSERT_EQ(finalText.texts.size(), 1u);
    EXPECT_EQ(finalText.texts[0], std::make_pair(second, QStringLiteral("fresh text")));
}

// Both sessions are in Finalizing when the old time-out falls due, so the state alone cannot tell
// them apart. The session number has to match too.
TEST_F(SessionLifecycleTest, TimeOutOfAnOlderSessionNeverTouchesTheNewOne)
{
    controller.startSession();
    controller.finishSession();
    scheduler.advance(300ms);
    const quint64 first = controller.currentSession();
    bool fired = false;
    controller.scheduleFinishTimeout(first, 60s, [&] { fired = true; });
    controller.setState(VoiceSessionState::committed);

    // The new session reaches finalizing before the old time-out would have fired.
    controller.startSession();
    controller.finishSession();
    scheduler.advance(120s);
    EXPECT_FALSE(fired);
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
}

// The counterpart of the test above: here the number still matches, and the committed state alone
// keeps the callback from running after its 2500 ms.
TEST_F(SessionLifecycleTest, TimeOutActsOnlyWhileItsSessionIsFinalizing)
{
    controller.startSession();
    controller.finishSession();
    int fired = 0;
    controller.scheduleFinishTimeout(controller.currentSession(), 2500ms, [&] { ++fired; });
    controller.setState(VoiceSessionState::committed);
    scheduler.advance(3s);
    EXPECT_EQ(fired, 0);
}

TEST_F(SessionLifecycleTest, IndicatorRuleFollowsFocusAndTheVoicePage)
{
    struct Case {
        const char *name;
        bool suppress;
        bool mainWindowKey;
        bool focusInOwnProcess;
        bool shows;
    };
    // With suppress off, the focus decides: a field of our own process hides the indicator. With
    // suppress on, the key main window decides: the third case shows it despite focus in our own
    // process, and the fourth hides it although another process has the focus.
    const Case cases[] = {
        {"another app has the focus", false, false, false, true},
        {"our own window has the focus", false, false, true, false},
        {"voice page shown, window not key", true, false, true, true},
        {"voice page shown and key", true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left its session Armed, so the state is reset for the next start.
        controller.setState(VoiceSessionState::idle);
        // focusField gives the field process 4242. Taking that number as our own makes the field
        // ours, and 1 makes it foreign.
        controller.setOwnProcessId(c.focusInOwnProcess ? 4242 : 1);
        controller.suppressScreenFloatingIndicator = c.suppress;
        controller.isMainWindowKey = [&] { return c.mainWindowKey; };
        indicators.calls.clear();
        controller.startSession();
        EXPECT_EQ(controller.shouldShowFloatingIndicator(), c.shows);
        // Checks that the start acts on the rule, not just that the rule answers rightly.
        EXPECT_EQ(indicators.calls.contains(QStringLiteral("show 100,200 300x30")), c.shows);
    }
}

}  // namespace
}  // namespace parlendo
