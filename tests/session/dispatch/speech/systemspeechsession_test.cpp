// The system recogniser's path of a session, driven through the scriptable speech platform, and
// the Linux backend that has no recogniser.
#include "platform/speech/linux/linuxspeechplatform.h"
#include "settings/recognitionlanguage.h"
#include "speechharness.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace parlendo {
namespace {

using namespace std::chrono_literals;

// Looked up instead of written out, so the expected error and alert texts follow the language
// table.
const QString kChinese = RecognitionLanguage::find(QStringLiteral("zh-CN")).displayName;

class ClassicSpeechTest : public SpeechHarness {};

// Follows one dictation through its states: armed after the press, recording at the first interim
// text, then a final text that must be routed before the time-out can fire.
TEST_F(ClassicSpeechTest, InterimTextsMoveTheSessionToRecordingAndTheFinalTextIsCommittedInTime)
{
    speechSettings.words = {QStringLiteral("Parlendo"), QStringLiteral("ggml"), QStringLiteral("soxr")};
    start();
    ASSERT_TRUE(platform.recognizer);
    EXPECT_EQ(platform.recognizer->contextualStrings, speechSettings.words);
    EXPECT_EQ(tap.startedAt, 48000.0);

    tap.deliver(0.5f);
    // Turning the event loop lets a level queued from the tap callback arrive before the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(speechController.state(), VoiceSessionState::armed) << "a level alone does not start recording";
    EXPECT_TRUE(events.contains(QStringLiteral("level: 0.5")));

    platform.recognizer->partial(QStringLiteral("你好"));
    EXPECT_EQ(speechController.state(), VoiceSessionState::recording);
    EXPECT_EQ(speechController.text().pendingInterimText, QStringLiteral("你好"));
    finish();
    // Releasing the key ends the audio but must not end the recogniser, which still owes its final
    // text.
    EXPECT_EQ(platform.recognizer->audioEnds, 1);
    takeEvents();

    // The result leaves work on the scheduler, so runDue comes before the comparison. The expected
    // order is the log line, the cleared interim text, the correcting notice and then the route.
    platform.recognizer->final(QStringLiteral("你好世界"));
    scheduler.runDue();
    EXPECT_EQ(takeEvents(),
              (QStringList{QStringLiteral("log: speech: FINAL '你好世界'"), QStringLiteral("interim: "),
                           QStringLiteral("interim: 纠错中..."), QStringLiteral("route final: 你好世界")}));
    // Ten seconds is well past the 2.5 second wait, so a timer still alive would have added an
    // error line by now.
    scheduler.advance(10s);
    EXPECT_TRUE(errors().isEmpty()) << "the final text cancelled the time-out";
}

TEST_F(ClassicSpeechTest, NoFinalTextWithinTwoAndAHalfSecondsEndsTheSessionWithATimeOut)
{
    start();
    platform.recognizer->partial(QStringLiteral("你好"));
    finish();
    takeEvents();
    // Stops one millisecond short of 2500 ms and then crosses it, which pins the limit from both
    // sides.
    scheduler.advance(2499ms);
    EXPECT_TRUE(errors().isEmpty());
    scheduler.advance(1ms);
    // The list was emptied before the clock moved, so it holds just what the time-out produced:
    // the error first, then the return to idle.
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("error: 识别超时"), QStringLiteral("state: Idle")}));
    EXPECT_EQ(platform.recognizer->cancels, 1) << "cleaned up";
    EXPECT_EQ(indicators.calls.last(), QStringLiteral("hideAll"));
}

// The description of the failure decides whether the user sees it. Two of the texts are logged and
// swallowed, the network one is shown with a prefix, and the session returns to idle in all three
// cases.
TEST_F(ClassicSpeechTest, ErrorsFromShortPressesAreOnlyLogged)
{
    struct Case {
        const char *description;
        QString shown;  // empty: none
    };
    const Case cases[] = {
        {"kAFAssistantErrorDomain Corrupt audio", {}},
        {"No speech detected, retry", {}},
        {"Network unreachable", QStringLiteral("ASR 出错：Network unreachable")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        start();
        // Drops the lines of the start itself, so that the first line left is the one logged for
        // the failure.
        takeEvents();
        platform.recognizer->fail(QString::fromUtf8(c.description));
        const QStringList got = takeEvents();
        EXPECT_EQ(got.first(), QStringLiteral("log: speech: ERROR ") + QString::fromUtf8(c.description));
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(got.contains(QStringLiteral("log: speech: 忽略短按导致的错误")));
            // The filter is case-sensitive, so the log line with its upper-case ERROR does not
            // count as a shown error.
            EXPECT_TRUE(got.filter(QStringLiteral("error: ")).isEmpty());
        } else {
            EXPECT_TRUE(got.contains(QStringLiteral("error: ") + c.shown));
        }
        EXPECT_EQ(got.last(), QStringLiteral("state: Idle"));
        EXPECT_EQ(speechController.state(), VoiceSessionState::idle);
    }
}

TEST_F(ClassicSpeechTest, AStartThatCannotRunReportsWhy)
{
    struct Case {
        const char *name;
        bool exists;
        bool available;
        std::optional<double> rate;
        QString error;
    };
    // The first two cases give the same message for different causes: no recogniser object at all,
    // and one that exists but is not available. In the third the rate is present but zero, so the
    // failure comes from the value and not from a missing rate.
    const Case cases[] = {
        {"no recogniser for the locale", false, true, 48000.0,
         QStringLiteral("识别启动失败：Speech 不可用（") + kChinese + QStringLiteral("）")},
        {"recogniser not available", true, false, 48000.0,
         QStringLiteral("识别启动失败：Speech 不可用（") + kChinese + QStringLiteral("）")},
        {"tap format refused", true, true, 0.0, QStringLiteral("识别启动失败：无法创建音频格式 (sampleRate=0.0)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform.recognizerExists = c.exists;
        platform.recognizerAvailable = c.available;
        tap.rate = c.rate;
        start();
        // The whole filtered list is compared, so a second error for the same failed start would
        // break the test.
        EXPECT_EQ(errors(), QStringList{QStringLiteral("error: ") + c.error});
        EXPECT_EQ(speechController.state(), VoiceSessionState::idle);
        // Empties the list, or the next case would find this case's error in it as well.
        takeEvents();
    }
}

TEST_F(ClassicSpeechTest, ARepeatedFinalTextIsLoggedOnceDeduplicated)
{
    start();
    finish();
    takeEvents();
    // Two equal halves of two characters each: the text is cut from 4 to 2 characters, and the
    // shortened form is what gets routed.
    platform.recognizer->final(QStringLiteral("你好你好"));
    scheduler.runDue();
    EXPECT_TRUE(events.contains(QStringLiteral("log: session: ASR 去重 Apple 4→2")));
    EXPECT_TRUE(events.contains(QStringLiteral("route final: 你好")));
}

TEST_F(ClassicSpeechTest, AFinalTextAfterTheTimeOutIsDroppedAndTheNextSessionIsUntouched)
{
    start();
    // A QPointer becomes null when its object is destroyed, so the test can tell whether the
    // recogniser is still alive without owning it.
    QPointer<FakeClassicSpeechRecognizer> recognizer = platform.recognizer;
    finish();
    scheduler.advance(2500ms);
    takeEvents();
    // The recogniser outlives the time-out, which is what makes a late result possible. The
    // session has to ignore it, since the object is not yet gone.
    ASSERT_TRUE(recognizer);
    recognizer->final(QStringLiteral("迟到的"));
    scheduler.runDue();
    EXPECT_TRUE(events.filter(QStringLiteral("迟到的")).isEmpty());

    start();  // the next session makes a recogniser of its own; the late one is gone
    EXPECT_FALSE(recognizer);
    EXPECT_EQ(speechController.state(), VoiceSessionState::armed);
}

// Makes the platform offer an analyzer, so sessions try it first and use the classic recogniser
// when its set-up cannot finish.
class SpeechAnalyzerTest : public SpeechHarness {
protected:
    SpeechAnalyzerTest() { platform.analyzerExists = true; }
    // Starts a session and lets the analyzer's set-up run.
    void startAnalyzer()
    {
        start();
        // The set-up goes on in work due on the scheduler, so tests that need `platform.analyzer`
        // call this instead of start alone.
        scheduler.runDue();
    }
};

TEST_F(SpeechAnalyzerTest, FinalSegmentsJoinAndTheFinalisedTextIsCommitted)
{
    speechSettings.words = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    startAnalyzer();
    ASSERT_TRUE(platform.analyzer);
    EXPECT_TRUE(events.contains(QStringLiteral("log: speechAnalyzer: contextualStrings set (3 terms)")));
    EXPECT_TRUE(events.contains(QStringLiteral("log: speechAnalyzer: reserve locale=zh-CN result=true")));
    EXPECT_TRUE(events.contains(QStringLiteral("log: speechAnalyzer: model status=installed")));
    // At 48 kHz, 4800 frames last 0.1 s. At 16 kHz that is 4800 × 16000 / 48000 = 1600 samples,
    // the size expected below.
    tap.deliver(0.1f, 4800);
    EXPECT_EQ(platform.analyzer->input->size(), 1u);
    EXPECT_EQ(platform.analyzer->input->take()->size(), 1600u) << "16 kHz";

    // Final segments add up while volatile text is joined on for display: S1, S2 and V are shown
    // as S1S2V, but the later commit holds S1S2.
    platform.analyzer->finalText(QStringLiteral("S1"));
    platform.analyzer->finalText(QStringLiteral("S2"));
    platform.analyzer->volatileText(QStringLiteral("V"));
    EXPECT_TRUE(events.contains(QStringLiteral("route interim: S1S2V")));
    EXPECT_EQ(speechController.state(), VoiceSessionState::recording);

    finish();
    // Finishing closes the analyzer's input. The commit then waits for the results to end, so it
    // appears after endResults and not at the release.
    EXPECT_TRUE(platform.analyzer->input->isFinished());
    platform.analyzer->finalized();
    takeEvents();
    platform.analyzer->endResults();
    EXPECT_EQ(takeEvents(),
              (QStringList{QStringLiteral("log: speechAnalyzer: FINAL 'S1S2'"), QStringLiteral("interim: "),
                           QStringLiteral("interim: 纠错中..."), QStringLiteral("route commit: S1S2")}));
    scheduler.advance(10s);
    EXPECT_TRUE(errors().isEmpty()) << "the end of the results cancelled the wait";
}

TEST_F(SpeechAnalyzerTest, AfterFinalisingTheLastInterimIsCommittedUnchangedOrTheSessionTimesOut)
{
    // Both passes use the same session object, so the first has to return to idle before the
    // second can start.
    for (const bool withInterim : {true, false}) {
        SCOPED_TRACE(withInterim ? "interim text" : "no text");
        startAnalyzer();
        if (withInterim)
            platform.analyzer->volatileText(QStringLiteral("好好"));
        finish();
        platform.analyzer->finalized();
        takeEvents();
        // The wait after finalising is 3000 ms, longer than the classic 2500 ms. It is checked one
        // millisecond before the limit and then at it.
        scheduler.advance(2999ms);
        EXPECT_TRUE(events.isEmpty());
        scheduler.advance(1ms);
        if (withInterim) {
            // The text is two equal halves, yet it is routed whole: the time-out path does not
            // shorten repeats as the normal end of results does.
            EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("log: speechAnalyzer: timeout, using pending interim"),
                                                 QStringLiteral("route commit: 好好")}));
            // The session becomes idle when the commit reports that it is done, not when the text
            // is routed.
            commitsDone.back()();
            EXPECT_EQ(takeEvents(), QStringList{QStringLiteral("state: Idle")});
        } else {
            // The log line about the pending interim appears even with no text to use. The error
            // that follows is what tells the two outcomes apart.
            EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("log: speechAnalyzer: timeout, using pending interim"),
                                                 QStringLiteral("error: 识别超时"), QStringLiteral("state: Idle")}));
        }
    }
}

TEST_F(SpeechAnalyzerTest, OnlyVolatileTextCommitsTheLastInterimAndNoTextIsReported)
{
    startAnalyzer();
    platform.analyzer->volatileText(QStringLiteral("你好你好"));
    finish();
    takeEvents();
    platform.analyzer->endResults();
    // With no final segment the last volatile text stands in for it. Here the repeat is removed,
    // so 你好你好 is committed as 你好.
    EXPECT_TRUE(events.contains(QStringLiteral("route commit: 你好")));
    // The route double only records, so the test must move the state on itself before a second
    // session can start.
    speechController.setState(VoiceSessionState::committed);  // the pipeline's work

    startAnalyzer();
    finish();
    takeEvents();
    platform.analyzer->endResults();
    EXPECT_EQ(takeEvents(),
              (QStringList{QStringLiteral("log: speechAnalyzer: no text produced"),
                           QStringLiteral("error: 未检测到语音，请靠近麦克风重试"), QStringLiteral("state: Idle")}));
}

// A cancellation is recognised by the word in the description. It is logged like the other failure
// and also ends the session, but it shows no error text.
TEST_F(SpeechAnalyzerTest, AResultsFailureIsShownUnlessItWasACancellation)
{
    for (const char *description : {"analysis cancelled", "model crashed"}) {
        SCOPED_TRACE(description);
        startAnalyzer();
        takeEvents();
        platform.analyzer->fail(QString::fromUtf8(description));
        const QStringList got = takeEvents();
        EXPECT_EQ(got.first(), QStringLiteral("log: speechAnalyzer: results error: ") + QString::fromUtf8(description));
        EXPECT_EQ(got.filter(QStringLiteral("error: ASR 出错：")).size(),
                  QString::fromUtf8(description).contains(QLatin1String("cancelled")) ? 0 : 1);
        EXPECT_EQ(got.last(), QStringLiteral("state: Idle"));
    }
}

TEST_F(SpeechAnalyzerTest, AMissingModelShowsTheAlertOnceAndTheRunKeepsToTheClassicRecogniser)
{
    // Any press made while the model is not installed has to fall back, so the session must still
    // get a working recogniser.
    platform.status = SpeechAssetStatus::downloading;
    startAnalyzer();
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.shown[0].message, QStringLiteral("需要下载 Apple 语音模型"));
    EXPECT_EQ(alert.shown[0].button, QStringLiteral("好的"));
    EXPECT_TRUE(alert.shown[0].informativeText.startsWith(QStringLiteral("新版语音识别引擎需要先下载「") + kChinese));
    EXPECT_EQ(speech.speechAnalyzerModelReady(), false);
    EXPECT_TRUE(events.contains(QStringLiteral("log: speechAnalyzer: model not installed, fallback to SFSpeech")));
    EXPECT_EQ(platform.recognizer->tasks, 1) << "fell back";
    EXPECT_FALSE(platform.analyzer);

    finish();
    // Three seconds outlast the classic time-out of 2.5, so the first session is over before the
    // next one starts.
    scheduler.advance(3s);
    takeEvents();
    // Cleared so that a new reservation would show up. The second start remembers the missing
    // model and goes straight to the classic recogniser, without an alert, a reservation or a
    // status query.
    platform.reserved.clear();
    startAnalyzer();
    EXPECT_EQ(alert.shown.size(), 1u);
    EXPECT_TRUE(platform.reserved.isEmpty());
    EXPECT_TRUE(events.contains(QStringLiteral("log: speechAnalyzer: model not ready, fallback to SFSpeech")));
    EXPECT_TRUE(events.filter(QStringLiteral("model status=")).isEmpty());
}

TEST_F(SpeechAnalyzerTest, AReleaseBeforeTheAnalyzerExistsTakesTheClassicFinish)
{
    // Holds back the answer to the reservation, so the set-up stays pending and no analyzer exists
    // when the key is released.
    platform.answerAtOnce = false;
    startAnalyzer();
    finish();
    takeEvents();
    // The classic limit of 2.5 seconds applies here, not the 3 seconds that follow finalising.
    scheduler.advance(2500ms);
    EXPECT_EQ(takeEvents(), (QStringList{QStringLiteral("error: 识别超时"), QStringLiteral("state: Idle")}));
    platform.answerReserve();  // a late answer of the cleaned-up set-up does nothing
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(SpeechAnalyzerTest, AnAudioStartFailureIsShownAndTheSessionEnds)
{
    // The error line below shows the last of these three strings.
    tap.startError = Error::make(QStringLiteral("pulse"), QStringLiteral("no source"), QStringLiteral("没有麦克风"));
    start();
    EXPECT_TRUE(events.contains(QStringLiteral("error: 音频引擎启动失败：没有麦克风")));
    EXPECT_EQ(speechController.state(), VoiceSessionState::idle);
}

// The Linux desktop: no recogniser, so an apple session ends at its start.
class LinuxSpeechTest : public SpeechHarness {};

TEST_F(LinuxSpeechTest, AnAppleSessionReportsTheStartFailureAndReturnsToIdle)
{
    LinuxSpeechPlatform linux;
    // The routes can stay empty because the session ends before there is a text to route.
    SystemSpeechSession session{SystemSpeechServices{linux, tap, speechSettings, indicators, alert, scheduler, {}}};
    VoiceInputSessionController c{SessionServices{settings, scheduler, keys, accessibility, sleep, audio, session,
                                                  session, finalText, indicators, scenes, grants, guide, notifier}};
    // Must come before manualStart, as the fixture does for its own pair: the session reports
    // through the controller it is attached to.
    session.attach(c);
    // The fixture's list is fed by the fixture's controller, so this second controller needs a
    // list of its own. It is not filtered, which is why the empty error text of the start appears
    // in the expected lines.
    QStringList seen;
    c.onStateChanged = [&](const QString &s) { seen << QStringLiteral("state: ") + s; };
    c.onError = [&](const QString &s) { seen << QStringLiteral("error: ") + s; };
    c.manualStart();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("state: Armed"), QStringLiteral("error: "),
                           QStringLiteral("error: 识别启动失败：Speech 不可用（") + kChinese + QStringLiteral("）"),
                           QStringLiteral("state: Idle")}));
    EXPECT_FALSE(session.hasAnalyzer());

    std::optional<SpeechAuthorizationStatus> answer;
    linux.requestAuthorization([&](SpeechAuthorizationStatus s) { answer = s; });
    // The answer may come through the event loop, so the test waits for it. WaitForMoreEvents
    // sleeps until something arrives instead of spinning, and an answer given at once skips the
    // loop.
    while (!answer)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(*answer, SpeechAuthorizationStatus::authorized);
}

}  // namespace
}  // namespace parlendo
