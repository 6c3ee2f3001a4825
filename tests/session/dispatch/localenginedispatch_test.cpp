/*
 * Checks what the dispatch does with a finished recording: refuse it, ask for the missing model,
 * or resample it and send it to an engine, then pass on the text, the error or the time-out. Each
 * test sets the doubles, calls record() and compares the callbacks, often as an exact list, so
 * their order counts too. Time is virtual, so limits are tested to the millisecond. Since an
 * engine double keeps its callback after a time-out, the tests can also answer late and check that
 * neither the ended session nor a newer one is touched.
 */
#include "dispatchharness.h"

namespace parlendo {
namespace {

using namespace std::chrono_literals;

TEST_F(DispatchHarness, SenseVoiceTextGoesToTheFinalTextOfItsSession)
{
    const quint64 session = record(ASRProviderType::senseVoice, speech());
    // The two default buffers hold 9600 frames, and 9600 / 48000 = 0.20 s. At the 16 kHz the
    // engine gets, that is 3200 samples.
    EXPECT_EQ(takeEvents(),
              (QStringList{QStringLiteral("log: sense-voice: 开始推理 buffers=2 frames=9600 sr=48000 rawDur=0.20s"),
                           QStringLiteral("interim: 识别中..."),
                           QStringLiteral("log: sense-voice: resampled samples=3200 (~0.20s)"),
                           QStringLiteral("indicator: setPhase transcribing")}));
    // Has to be an ASSERT, because answer() needs a pending request.
    ASSERT_EQ(senseVoice.requests, std::vector<size_t>{3200});

    // The sentence comes twice and must leave once: the repeat is removed before the text is
    // logged and handed on.
    senseVoice.answer(QStringLiteral("你好。你好。"));
    EXPECT_EQ(takeEvents(),
              (QStringList{QStringLiteral("log: sense-voice: FINAL '你好。'"), QStringLiteral("interim: 纠错中...")}));
    // The text may reach the pipeline by way of the scheduler, so due work is run before the
    // pipeline is checked.
    scheduler.runDue();
    ASSERT_EQ(finalText.texts.size(), 1u);
    EXPECT_EQ(finalText.texts[0], std::make_pair(session, QStringLiteral("你好。")));
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    // The session is still finalizing, so a time-out left armed would end it here with an error.
    scheduler.advance(LocalEngineDispatch::kSenseVoiceTimeout);
    EXPECT_EQ(takeEvents(), QStringList()) << "the answer cancelled the time-out";
}

struct ShortCase {
    const char *name;
    ASRProviderType provider;
    int buffers;
    int framesEach;  // at 48 kHz
    // Carries the harness's "log: " prefix, because it is compared with a whole entry of the event
    // list.
    const char *logLine;
};

// TEST_P needs a fixture with a parameter. WithParamInterface adds one to the harness, which is
// itself a plain test fixture.
class ShortRecording : public DispatchHarness, public testing::WithParamInterface<ShortCase> {};

TEST_P(ShortRecording, EndsSilentlyWithItsLogLineWhateverTheEngine)
{
    const ShortCase &c = GetParam();
    LocalRecording recording{{}, 48000};
    for (int i = 0; i < c.buffers; ++i)
        recording.buffers.push_back(AudioBuffer::mono(std::vector<float>(size_t(c.framesEach), 0.1f)));
    record(c.provider, std::move(recording));
    scheduler.runDue();
    const QStringList events = takeSessionEvents();
    // Compares whole entries, so the duration in the text has to match as well.
    EXPECT_TRUE(events.contains(QString::fromUtf8(c.logLine))) << events.join(u'\n').toStdString();
    // The interim text is cleared before the state turns idle. The indicator calls are left out of
    // this list, since they would come last and push these two away from the end.
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{QStringLiteral("interim: "), QStringLiteral("state: Idle")}));
    EXPECT_TRUE(events.filter(QStringLiteral("error:")).isEmpty()) << events.join(u'\n').toStdString();
    // All four engines are checked, so a recording sent to the wrong one would show too.
    EXPECT_TRUE(senseVoice.requests.empty() && paraformer.requests.empty() && qwen3.requests.empty()
                && whisper.asked.isEmpty());
    // Whisper's 120 s is as long as any limit in the Timeout table, so this one step covers all
    // four engines.
    scheduler.advance(LocalEngineDispatch::kWhisperTimeout);
    EXPECT_TRUE(takeSessionEvents().isEmpty()) << "no time-out was left armed";
}

// The duration is summed over the buffers: two of 1200 frames make 2400 / 48000 = 50 ms. Buffers
// without frames get the same "empty" line as no buffers at all. The 4752 frames make 99 ms, one
// below the shortest recording that is accepted.
INSTANTIATE_TEST_SUITE_P(
    PerEngine, ShortRecording,
    testing::Values(
        ShortCase{"WhisperNoBuffers", ASRProviderType::whisperLocal, 0, 0, "log: whisper-local: 空录音，跳过"},
        ShortCase{"WhisperZeroFrames", ASRProviderType::whisperLocal, 2, 0, "log: whisper-local: 空录音，跳过"},
        ShortCase{"Whisper50ms", ASRProviderType::whisperLocal, 2, 1200, "log: whisper-local: 录音过短（50ms），跳过"},
        ShortCase{"SenseVoiceNoBuffers", ASRProviderType::senseVoice, 0, 0, "log: sense-voice: 空录音，跳过"},
        ShortCase{"SenseVoiceZeroFrames", ASRProviderType::senseVoice, 3, 0, "log: sense-voice: 空录音，跳过"},
        ShortCase{"SenseVoice50ms", ASRProviderType::senseVoice, 1, 2400, "log: sense-voice: 录音过短（50ms），跳过"},
        ShortCase{"ParaformerNoBuffers", ASRProviderType::paraformer, 0, 0, "log: paraformer: 空录音，跳过"},
        ShortCase{"ParaformerZeroFrames", ASRProviderType::paraformer, 2, 0, "log: paraformer: 空录音，跳过"},
        ShortCase{"Paraformer99ms", ASRProviderType::paraformer, 1, 4752, "log: paraformer: 录音过短（99ms），跳过"},
        ShortCase{"Qwen3NoBuffers", ASRProviderType::qwen3ASR, 0, 0, "log: qwen3-asr: 空录音，跳过"},
        ShortCase{"Qwen3ZeroFrames", ASRProviderType::qwen3ASR, 2, 0, "log: qwen3-asr: 空录音，跳过"},
        ShortCase{"Qwen3_50ms", ASRProviderType::qwen3ASR, 1, 2400, "log: qwen3-asr: 录音过短（50ms），跳过"}),
    [](const auto &info) { return std::string(info.param.name); });

// The other side of the limit tested by ShortRecording: 99 ms is refused there, 100 ms is taken
// here.
class ShortestRecording : public DispatchHarness, public testing::WithParamInterface<ASRProviderType> {};

TEST_P(ShortestRecording, IsHandedToTheEngine)
{
    // 4800 / 48000 = 0.1 s, exactly on the limit, so the refusal must use "less than" and not "at
    // most".
    record(GetParam(), LocalRecording{{AudioBuffer::mono(std::vector<float>(4800, 0.1f))}, 48000});
    scheduler.runDue();
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    // The sum shows that one request was made in all. It does not show which engine got it.
    EXPECT_EQ(whisper.asked.size() + senseVoice.requests.size() + paraformer.requests.size() + qwen3.requests.size(),
              1u);
    // Matches part of an entry, so it catches both the empty and the too-short line.
    EXPECT_TRUE(takeSessionEvents().filter(QStringLiteral("跳过")).isEmpty());
}

// Apple is absent because its sessions go to the system recogniser and not to one of these four
// engines.
INSTANTIATE_TEST_SUITE_P(PerEngine, ShortestRecording,
                         testing::Values(ASRProviderType::whisperLocal, ASRProviderType::senseVoice,
                                         ASRProviderType::paraformer, ASRProviderType::qwen3ASR));

struct TimeoutCase {
    const char *name;
    ASRProviderType provider;
    // Written out in the table and not taken from the dispatch's constants, so a changed constant
    // makes the test fail.
    std::chrono::seconds limit;
    const char *error;
};

class Timeout : public DispatchHarness, public testing::WithParamInterface<TimeoutCase> {
protected:
    // Works after a time-out because the doubles keep their callbacks when they are cancelled or
    // abandoned. The default branch stands for Qwen3, so a new provider in the table needs a case
    // of its own.
    void answerLate(const QString &text)
    {
        switch (GetParam().provider) {
        case ASRProviderType::whisperLocal:
            whisper.done(text);
            break;
        case ASRProviderType::senseVoice:
            senseVoice.answer(text);
            break;
        case ASRProviderType::paraformer:
            paraformer.answer(text);
            break;
        default:
            qwen3.answer(text);
            break;
        }
    }
};

TEST_P(Timeout, EndsTheSessionAtItsLimitAndTheLateTextIsDropped)
{
    const TimeoutCase &c = GetParam();
    record(c.provider, speech());
    // One millisecond short of the limit the session must still be waiting; the next millisecond
    // ends it.
    scheduler.advance(c.limit - 1ms);
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    // Drops the events of the hand-off, so the list below holds just what the time-out caused.
    takeEvents();
    scheduler.advance(1ms);
    const QStringList events = takeEvents();
    // Comparing the filtered list with a single entry also rules out a second error.
    EXPECT_EQ(events.filter(QStringLiteral("error:")),
              QStringList{QStringLiteral("error: ") + QString::fromUtf8(c.error)});
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);

    answerLate(QStringLiteral("太晚了"));
    scheduler.runDue();
    EXPECT_TRUE(finalText.texts.empty());
    // Looks for the final line alone, since a late answer may be logged in another way: Whisper
    // notes that it was ignored.
    EXPECT_TRUE(takeEvents().filter(QStringLiteral("FINAL")).isEmpty());
}

// Whisper and Qwen3 get 120 s, the other two 60 s, each with its own error text.
INSTANTIATE_TEST_SUITE_P(
    PerEngine, Timeout,
    testing::Values(TimeoutCase{"Whisper", ASRProviderType::whisperLocal, 120s,
                                "本地 Whisper 识别超时（可尝试更小模型或缩短录音）"},
                    TimeoutCase{"SenseVoice", ASRProviderType::senseVoice, 60s, "SenseVoice 识别超时"},
                    TimeoutCase{"Paraformer", ASRProviderType::paraformer, 60s, "Paraformer 识别超时"},
                    TimeoutCase{"Qwen3ASR", ASRProviderType::qwen3ASR, 120s, "Qwen3-ASR 识别超时"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DispatchHarness, ALateAnswerOfAnOlderSessionLeavesTheNewerOneAlone)
{
    record(ASRProviderType::senseVoice, speech());
    scheduler.runDue();
    scheduler.advance(LocalEngineDispatch::kSenseVoiceTimeout);  // the first session times out
    // Takes the first callback out of the double. Otherwise the second request would queue behind
    // it, and the two could no longer be told apart by their lists.
    auto olderAnswer = std::exchange(senseVoice.pending, {});

    record(ASRProviderType::senseVoice, speech());
    scheduler.runDue();
    takeEvents();
    // An error is the harder case: a dispatch that did not compare sessions would end the newer
    // one with this text.
    olderAnswer.front()(Error::make(QStringLiteral("inferenceFailed"), {}, QStringLiteral("boom")));
    olderAnswer.clear();
    EXPECT_EQ(takeEvents(), QStringList());
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);

    // The older answer must not have cancelled the newer timer either. If it had, the session
    // would stay in finalizing and no error would come.
    scheduler.advance(LocalEngineDispatch::kSenseVoiceTimeout);
    EXPECT_TRUE(takeEvents().contains(QStringLiteral("error: SenseVoice 识别超时")))
        << "the newer session's time-out was not cancelled by the older answer";
}

TEST_F(DispatchHarness, EngineErrorsAndFailedResamplingCarryTheirTexts)
{
    record(ASRProviderType::paraformer, speech());
    scheduler.runDue();
    // The engine's own message is kept whole behind the dispatch's prefix, so the name appears
    // twice in the result.
    paraformer.answer(Error::make(QStringLiteral("loadFailed"), {}, QStringLiteral("Paraformer 加载失败：坏了")));
    EXPECT_EQ(takeEvents().filter(QStringLiteral("error:")),
              QStringList{QStringLiteral("error: Paraformer 出错：Paraformer 加载失败：坏了")});
    // The session is over, so the same fixture can record again.
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);

    // The buffer has 4800 frames, so it is not refused as empty, and the zero rate is not reported
    // as too short. The session ends with the resampling error before the engine is asked.
    record(ASRProviderType::qwen3ASR, speech(1, 0.0));  // no usable rate: nothing to resample
    scheduler.runDue();
    EXPECT_EQ(takeEvents().filter(QStringLiteral("error:")),
              QStringList{QStringLiteral("error: Qwen3-ASR 音频重采样失败")});
    EXPECT_TRUE(qwen3.requests.empty());
    scheduler.advance(LocalEngineDispatch::kQwen3ASRTimeout);
    EXPECT_EQ(takeEvents(), QStringList()) << "the failure cancelled the time-out";
}

TEST_F(DispatchHarness, AMissingModelEndsTheSessionThenTheAlertStartsTheDownloadAndOpensTheModels)
{
    // Both flags must be set before record(), because the check and the alert's answer happen
    // inside it.
    senseVoice.downloaded = false;
    alert.chooseDownload = true;
    QSignalSpy navigate(&notifier, &AppNotifier::navigateToModelManager);
    record(ASRProviderType::senseVoice, speech());
    // The exact list shows that no inference line is logged: the model is checked before the
    // recording is worked on.
    EXPECT_EQ(takeEvents(),
              (QStringList{QStringLiteral("log: sense-voice: model not downloaded"), QStringLiteral("interim: "),
                           QStringLiteral("state: Idle"), QStringLiteral("indicator: hideAll")}));
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.statesWhenShown[0], VoiceSessionState::idle) << "the alert comes after the session has ended";
    EXPECT_EQ(alert.shown[0].title, QStringLiteral("The SenseVoice model is not downloaded"));
    EXPECT_EQ(alert.shown[0].downloadNow, QStringLiteral("Download Now"));
    // No runDue() is needed here. The alert double answers inside open(), so by the end of
    // record() the download has been started and the models page asked for.
    EXPECT_EQ(downloadsStarted, QStringList{QStringLiteral("SenseVoice")});
    EXPECT_EQ(navigate.count(), 1);

    // Leaves out whatever was printed before the download reports.
    printed.clear();
    // 0.429 is printed as 42%, so the percentage is cut off and not rounded to 43.
    downloadProgress(0.429);
    // A default Result<void> means success.
    downloadComplete(Result<void>());
    EXPECT_EQ(printed, (QStringList{QStringLiteral("[ParlendoAi] SenseVoice download: 42%"),
                                    QStringLiteral("[ParlendoAi] SenseVoice download complete")}));
    // The finished download does not bring the old recording back; the session it belonged to has
    // ended.
    EXPECT_TRUE(senseVoice.requests.empty());
}

TEST_F(DispatchHarness, TheAlertIsInTheInterfaceLanguageAndLaterDoesNothing)
{
    paraformer.downloaded = false;
    // Only the interface language changes. The recognition language is zh-CN in the test above
    // too, and its alert was in English, so the alert does not follow it.
    engineSettings.interface = AppInterfaceLanguage::simplifiedChinese;
    QSignalSpy navigate(&notifier, &AppNotifier::navigateToModelManager);
    record(ASRProviderType::paraformer, speech());
    scheduler.runDue();
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.shown[0].title, QStringLiteral("Paraformer 模型尚未下载"));
    EXPECT_EQ(alert.shown[0].later, QStringLiteral("稍后"));
    // The alert double declines by default, so "later" must neither start a download nor open the
    // models page.
    EXPECT_TRUE(downloadsStarted.isEmpty());
    EXPECT_EQ(navigate.count(), 0);
}

TEST_F(DispatchHarness, AMissingWhisperModelOnlyOpensTheModels)
{
    whisper.downloaded = false;
    // The answer is yes, but the dispatch is given download functions only for SenseVoice and
    // Paraformer. For Whisper a yes therefore leads to the models page alone.
    alert.chooseDownload = true;
    QSignalSpy navigate(&notifier, &AppNotifier::navigateToModelManager);
    record(ASRProviderType::whisperLocal, speech());
    EXPECT_TRUE(takeEvents().contains(QStringLiteral("log: whisper-local: model not downloaded")));
    scheduler.runDue();
    EXPECT_EQ(navigate.count(), 1);
    EXPECT_TRUE(downloadsStarted.isEmpty());
    EXPECT_TRUE(whisper.asked.isEmpty());
}

TEST_F(DispatchHarness, WhisperGetsTheRecordingAndItsCleanedTextIsFinal)
{
    // The region is cut off on the way: "ja-JP" reaches the engine as "ja".
    engineSettings.language = QStringLiteral("ja-JP");
    const quint64 session = record(ASRProviderType::whisperLocal, speech(3));
    // Whisper gets the three buffers as recorded. That is why no resampling line is in the list
    // below, unlike for SenseVoice.
    EXPECT_EQ(whisper.asked, QStringList{QStringLiteral("3 base ja")});
    // The engine's own log lines pass through to the session's log without a prefix.
    whisper.log(QStringLiteral("whisper: decoding"));
    // Four characters with the pair repeated become two, which the log reports as "4→2" before the
    // final line.
    whisper.done(QStringLiteral("你好你好"));
    EXPECT_EQ(takeSessionEvents(),
              (QStringList{QStringLiteral("log: whisper-local: encoding 3 buffers (model=base)"),
                           QStringLiteral("interim: 本地识别中..."), QStringLiteral("log: whisper: decoding"),
                           QStringLiteral("log: session: ASR 去重 本地 4→2"),
                           QStringLiteral("log: whisper-local: FINAL '你好'"), QStringLiteral("interim: 纠错中...")}));
    scheduler.runDue();
    ASSERT_EQ(finalText.texts.size(), 1u);
    // The pipeline gets the shortened text together with the number of the session that was
    // recorded.
    EXPECT_EQ(finalText.texts[0], std::make_pair(session, QStringLiteral("你好")));
}

TEST_F(DispatchHarness, AWhisperCompletionAfterItsTimeoutIsLoggedAndDropped)
{
    record(ASRProviderType::whisperLocal, speech());
    scheduler.advance(LocalEngineDispatch::kWhisperTimeout);
    // Removes the time-out's own events, so the exact comparison below holds the late completion
    // alone.
    takeEvents();
    whisper.done(QStringLiteral("你好"));
    // The line gives the state found, the result and the length of the dropped text, two
    // characters here. It is the one trace a late Whisper text leaves.
    EXPECT_EQ(takeEvents(),
              QStringList{QStringLiteral("log: whisper-local: 完成回调被忽略 state=Idle result=success 字数=2")});
}

TEST_F(DispatchHarness, AWhisperTimeOutStopsTheRecognitionItGaveUpOn)
{
    record(ASRProviderType::whisperLocal, speech());
    // A second before the limit nothing may be cancelled, so the count of one below belongs to the
    // time-out.
    scheduler.advance(LocalEngineDispatch::kWhisperTimeout - 1s);
    EXPECT_EQ(whisper.cancels, 0);
    scheduler.advance(1s);
    EXPECT_EQ(whisper.cancels, 1);
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
}

TEST_F(DispatchHarness, ASenseVoiceOrParaformerTimeOutAbandonsTheDecodeItGaveUpOn)
{
    record(ASRProviderType::senseVoice, speech());
    scheduler.advance(LocalEngineDispatch::kSenseVoiceTimeout - 1s);
    EXPECT_EQ(senseVoice.abandons, 0);
    scheduler.advance(1s);
    // The time-out also tells the engine to give up the decode, besides ending the session.
    EXPECT_EQ(senseVoice.abandons, 1);

    record(ASRProviderType::paraformer, speech());
    scheduler.advance(LocalEngineDispatch::kParaformerTimeout);
    EXPECT_EQ(paraformer.abandons, 1);
    // Still one after the Paraformer time-out: a time-out abandons the engine of its own session
    // and leaves the other alone.
    EXPECT_EQ(senseVoice.abandons, 1);
}

TEST_F(DispatchHarness, AQwen3ASRTimeOutAbandonsTheRecognitionItGaveUpOn)
{
    record(ASRProviderType::qwen3ASR, speech());
    scheduler.advance(LocalEngineDispatch::kQwen3ASRTimeout - 1s);
    EXPECT_EQ(qwen3.abandons, 0);
    scheduler.advance(1s);
    // Qwen3 is released in the same way, after its longer limit of 120 s.
    EXPECT_EQ(qwen3.abandons, 1);
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
}

TEST_F(DispatchHarness, AppleIsHandedToTheSystemRecogniser)
{
    settings.providerValue = ASRProviderType::apple;
    // record() is not used, because no recording is handed over here. The clock does not move
    // either, so the call must have been made by the time manualStop() returns.
    controller.manualStart();
    controller.manualStop();
    ASSERT_EQ(systemRecognizer.calls.size(), 1u);
    EXPECT_EQ(systemRecognizer.calls[0].first, ASRProviderType::apple);
}

TEST_F(DispatchHarness, Qwen3GetsTheLanguageHintOfTheHandOff)
{
    record(ASRProviderType::qwen3ASR, speech());
    scheduler.runDue();
    // The double's languageHint() gives a fixed word, so finding it here shows that the dispatch
    // asked for the hint and passed it on with the samples.
    EXPECT_EQ(qwen3.hints, QStringList{QStringLiteral("Chinese")});
    // A single character has nothing to shorten and arrives unchanged in the final line.
    qwen3.answer(QStringLiteral("好"));
    EXPECT_TRUE(takeEvents().contains(QStringLiteral("log: qwen3-asr: FINAL '好'")));
}

}  // namespace
}  // namespace parlendo
