// The Whisper service under a real engine dispatch: the session's time-out stops the recognition,
// whose late answer is logged as ignored and changes nothing.
#include "../../session/sessionharness.h"
#include "recognition/localspeechengine.h"
#include "session/dispatch/localenginedispatch.h"
#include "session/dispatch/modelmissingalert.h"
#include "session/dispatch/whispersessiontranscriber.h"
#include "whispertest.h"

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

// Fills the places of the two engines this test does not use. It has no model and drops Done
// uncalled, so a recognition sent here by mistake would never be answered and the awaited log line
// would not come.
struct NoEngine final : LocalSpeechEngine {
    bool isModelDownloaded() const override { return false; }
    void transcribe(std::vector<float>, Done) override {}
};
// Fills the Qwen3 place in the same way: no language hint, and Done is never called.
struct NoQwen3 final : Qwen3ASRTranscriber {
    std::optional<QString> languageHint() const override { return std::nullopt; }
    void transcribe(std::vector<float>, std::optional<QString>, Done) override {}
};
// Declines inside open(), so the callback runs before the call returns and no window or event loop
// is needed.
struct NoAlert final : ModelMissingAlert {
    void open(const ModelMissingAlertTexts &, std::function<void(bool)> answered) override { answered(false); }
};
// The fixed settings the dispatch reads. The model id has to be the one the test installs, "base".
struct EngineSettings final : LocalEngineSettings {
    QString recognitionLanguage() const override { return QStringLiteral("en-US"); }
    QString localWhisperModel() const override { return QStringLiteral("base"); }
    AppInterfaceLanguage interfaceLanguage() const override { return AppInterfaceLanguage::english; }
};

// Adds nothing to WhisperTest; it gives these tests a suite name of their own.
class WhisperSessionTest : public WhisperTest {};

// Time is moved by hand through FakeScheduler while the recognition runs for real. That lets 120
// seconds pass at once, ahead of the answer, without the test waiting for them.
TEST_F(WhisperSessionTest, ACompletionAfterTheTimeOutIsLoggedAsIgnored)
{
    // The model always says " hello world", so there would be a text to insert if the late answer
    // were taken for a valid one.
    installModel(QStringLiteral("base"), QStringLiteral(" hello world"));
    FakeScheduler scheduler;
    FakeSessionSettings settings;
    settings.providerValue = ASRProviderType::whisperLocal;
    FakeModifierKeySource keys;
    FakeAccessibility accessibility;
    FakeSleepNotifier sleep;
    FakeLocalAudioCapture audio;
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch systemRecognizer;
    RecordingFinalTextPipeline finalText;
    RecordingIndicatorRouter indicators;
    FakeSceneDetector scenes;
    FakePermissionGrants grants;
    FakeAccessibilityGuide guide;
    AppNotifier notifier;
    EngineSettings engineSettings;
    NoAlert alert;
    NoEngine senseVoice;
    NoEngine paraformer;
    NoQwen3 qwen3;
    LocalWhisperService service;
    WhisperSessionTranscriber whisper(service);
    LocalEngineDispatch dispatch{LocalEngineServices{engineSettings,
                                                     scheduler,
                                                     audio,
                                                     indicators,
                                                     alert,
                                                     notifier,
                                                     systemRecognizer,
                                                     whisper,
                                                     senseVoice,
                                                     paraformer,
                                                     qwen3,
                                                     {},
                                                     {}}};
    VoiceInputSessionController controller{SessionServices{settings, scheduler, keys, accessibility, sleep, audio,
                                                           systemSpeech, dispatch, finalText, indicators, scenes,
                                                           grants, guide, notifier}};
    // The controller needs the dispatch to be built, and the dispatch needs the controller to
    // answer to, so the second link is made here once both exist. It has to be in place before
    // manualStart().
    dispatch.attach(controller);
    Answers log;  // its logged() signal lets the test wait for the line from the worker
    QStringList errors;
    // Set before the session starts, so no line or error from it is missed.
    controller.onLog = log.log();
    controller.onError = [&](const QString &text) { errors << text; };

    // One second of sound: 48000 samples in four buffers of 12000, whose values alternate between
    // -0.05 and 0.05.
    audio.recording = {oneSecondAt(48000), 48000};
    controller.manualStart();
    audio.deliverLevel(0.5f);
    controller.manualStop();
    scheduler.advance(300ms);  // the tail wait, then the hand-off
    scheduler.advance(120s);   // the time-out fires before the worker's answer is handled
    // The session is idle as soon as advance() returns; it does not wait for the recognition to
    // wind down.
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
    // Only the last error is compared, so the time-out has to be the final one reported up to this
    // point.
    EXPECT_EQ(errors.last(), QStringLiteral("本地 Whisper 识别超时（可尝试更小模型或缩短录音）"));

    // The time-out stopped the recognition; its answer is the cancellation, logged and dropped.
    const QString ignored = QStringLiteral("whisper-local: 完成回调被忽略 state=Idle result=failure 识别已取消");
    QSignalSpy spy(&log, &Answers::logged);
    // The log is searched before each wait, so a line that has already come is not waited for.
    // Other lines wake the spy too; the loop then searches again and waits up to 30 seconds for
    // the next one.
    while (!log.logs.contains(ignored))
        ASSERT_TRUE(spy.wait(30000)) << log.logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(finalText.texts.empty()) << "nothing is inserted";
    // Checked again after the late answer, which must not move the session out of idle.
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
}

}  // namespace
}  // namespace parlendo::test
