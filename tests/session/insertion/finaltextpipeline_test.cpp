/*
 * Sends a final text from the controller through undoubling, punctuation and correction into the
 * focused field, and reads the outcome from the harness's recorded events and fakes. A field gets
 * the focus before the session starts, since the session captures it at that moment. Time is
 * virtual, so scheduled work waits for scheduler.advance. Some tests call the processor directly,
 * to choose the scene or to do without a session.
 */
#include "insertionharness.h"

namespace parlendo {
namespace {

using namespace std::chrono_literals;

class FinalTextPipelineTest : public InsertionHarness {};

TEST_F(FinalTextPipelineTest, StagesRunInOrderAndTheTextLandsInTheField)
{
    auto field = focusField(QStringLiteral("Dear "));
    startFinalizing();
    settings.punctuation = true;
    punctuation.modelPresent = true;
    // A mark other than the punctuation stage's 。, so the field shows both stages: 你好你好 is halved
    // to 你好, punctuated to 你好。 and corrected to 你好。!
    corrector.rewrite = [](const QString &t) { return t + QStringLiteral("!"); };
    corrector.logLine = QStringLiteral("correction service line");

    controller.deliverFinalText(controller.currentSession(), QStringLiteral("你好你好"));
    scheduler.advance(1s);

    EXPECT_EQ(field->text, QStringLiteral("Dear 你好。!"));
    EXPECT_EQ(corrector.asked, QStringList{QStringLiteral("你好。")});
    // Pins the order of the first seven events. The punctuation input is already 你好, so the
    // doubling is undone before that stage. The interim text is cleared after the final one goes
    // out, and Committed comes later still, so it is checked apart.
    EXPECT_EQ(withoutDebug().mid(0, 7),
              (QStringList{
                  QStringLiteral("log: punct: enabled=true modelReady=true provider=senseVoice"),
                  QStringLiteral("log: punct: 开始标点恢复, 输入: '你好'"),
                  QStringLiteral("log: punct: 结果: '你好。' (changed=true)"),
                  QStringLiteral("log: correction service line"),
                  QStringLiteral("log: correction: '你好。' → '你好。!'"),
                  QStringLiteral("final: 你好。!"),
                  QStringLiteral("interim: "),
              }));
    EXPECT_EQ(states(), QStringList{QStringLiteral("Committed")});
    EXPECT_FALSE(controller.text().isProcessingFinalCommit);
    EXPECT_TRUE(indicators.calls.contains(QStringLiteral("setPhase optimizing")));
}

TEST_F(FinalTextPipelineTest, SecondFinalTextWhileTheFirstIsBeingCorrectedIsIgnored)
{
    auto field = focusField(QString());
    startFinalizing();
    // Keeps the first text inside the correction stage, so that the second arrives while that
    // commit is still open.
    corrector.holdAnswers = true;

    controller.deliverFinalText(controller.currentSession(), QStringLiteral("first"));
    controller.deliverFinalText(controller.currentSession(), QStringLiteral("second"));
    EXPECT_TRUE(logs().contains(QStringLiteral("commit: 已有终稿在处理中，忽略并发回调")));
    corrector.release();
    scheduler.advance(1s);

    EXPECT_EQ(corrector.asked, QStringList{QStringLiteral("first")});
    EXPECT_EQ(field->text, QStringLiteral("first"));
}

TEST_F(FinalTextPipelineTest, FinalTextOutsideFinalizingIsIgnored)
{
    processor.commitFinalWithCorrection(QStringLiteral("late"), SceneType::general);
    EXPECT_EQ(logs(), QStringList{QStringLiteral("commit: 跳过重复的终稿回调 (state=Idle)")});
    EXPECT_TRUE(corrector.asked.isEmpty());
}

TEST_F(FinalTextPipelineTest, PunctuationSkippedWithoutModelAndKeptOutOnLoadFailure)
{
    focusField(QString());
    startFinalizing();
    settings.punctuation = true;
    controller.deliverFinalText(controller.currentSession(), QStringLiteral("abc"));
    scheduler.advance(1s);
    EXPECT_EQ(logs().mid(0, 2), (QStringList{QStringLiteral("punct: enabled=true modelReady=false provider=senseVoice"),
                                             QStringLiteral("punct: 跳过标点恢复")}));
    EXPECT_EQ(corrector.asked, QStringList{QStringLiteral("abc")});

    focusField(QString());
    startFinalizing();
    punctuation.modelPresent = true;
    // The model is present now, so this round passes the readiness check and fails in loading; the
    // text must go on unpunctuated.
    punctuation.loadError = Error::make(QStringLiteral("loadFailed"), {}, QStringLiteral("模型加载失败"));
    controller.deliverFinalText(controller.currentSession(), QStringLiteral("def"));
    scheduler.advance(1s);
    EXPECT_TRUE(logs().contains(QStringLiteral("punct: 加载失败 模型加载失败")));
    // The corrector still holds abc from the first round: startFinalizing clears the events, not
    // the fakes.
    EXPECT_EQ(corrector.asked.last(), QStringLiteral("def"));
}

TEST_F(FinalTextPipelineTest, CorrectionGetsModeAndScene)
{
    focusField(QString());
    startFinalizing();
    processor.commitFinalWithCorrection(QStringLiteral("x"), SceneType::coding);
    // The corrector is asked within the call, without the clock; ASSERT keeps front() off an empty
    // container.
    ASSERT_EQ(corrector.scenes.size(), 1u);
    EXPECT_EQ(corrector.scenes.front(), SceneType::coding);
    EXPECT_EQ(corrector.modes.front(), SessionMode::transcribe);
}

TEST_F(FinalTextPipelineTest, FirstInterimMovesArmedToRecordingOnce)
{
    focusField(QStringLiteral("Hello "));
    controller.startSession();
    // Drops the states reported by startSession, leaving just the change the interim texts cause;
    // the indicator calls are kept.
    events.clear();
    processor.handleInterim(QStringLiteral("wor"));
    scheduler.advance(200ms);
    processor.handleInterim(QStringLiteral("world"));
    EXPECT_EQ(states(), QStringList{QStringLiteral("Recording")});
    EXPECT_EQ(withPrefix(QStringLiteral("interim: ")), (QStringList{QStringLiteral("wor"), QStringLiteral("world")}));
    EXPECT_EQ(indicators.calls.count(QStringLiteral("setPhase recording")), 3);  // start + two interims
}

}  // namespace
}  // namespace parlendo
