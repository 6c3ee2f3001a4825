// A spoken WAV file through the file-playing sound system, the recorder and the session to the
// real sherpa-onnx engines on the tiny fixed-output models, up to the final-text callback.
#include "core/log.h"
#include "core/scheduler.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/audio/fake/fakewavaudiosystem.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/sensevoiceservice.h"
#include "session/capture/audiocapturesettings.h"
#include "session/capture/audioinputmanager.h"
#include "session/capture/localaudiorecorder.h"
#include "session/context/appnotifier.h"
#include "session/dispatch/localenginedispatch.h"
#include "session/dispatch/localtranscribers.h"
#include "session/dispatch/modelmissingalert.h"
#include "session/fake/fakesessionports.h"
#include "session/voiceinputsessioncontroller.h"
#include "sherpamodels.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The provider stays senseVoice even in the Paraformer test. The provider under test reaches the
// session through `settings.providerValue` in dictate().
struct WavCaptureSettings final : AudioCaptureSettings {
    QString inputDeviceUID() const override { return QStringLiteral("default"); }
    ASRProviderType provider() const override { return ASRProviderType::senseVoice; }
    bool vadEnabled() const override { return false; }
};

// The recognition language is also read by the SenseVoice service, through the lambda the fixture
// gives it. The Whisper model name can be empty because NoWhisper ignores it.
struct EnglishEngineSettings final : LocalEngineSettings {
    QString recognitionLanguage() const override { return QStringLiteral("en-US"); }
    QString localWhisperModel() const override { return {}; }
    AppInterfaceLanguage interfaceLanguage() const override { return AppInterfaceLanguage::english; }
};

// Reporting no model makes the dispatch end the session before it asks for a transcription, so the
// empty transcribe(), which never calls its callback, keeps no session waiting.
struct NoWhisper final : LocalWhisperTranscriber {
    bool isModelDownloaded(const QString &) const override { return false; }
    void transcribe(std::vector<AudioBuffer>, const QString &, const QString &, double, Log, Done) override {}
    void cancelTranscription() override {}
};
// Refuses by answering with an error inside the call itself, so a session sent here by mistake
// fails at once and does not wait for its time-out.
struct NoQwen3 final : Qwen3ASRTranscriber {
    std::optional<QString> languageHint() const override { return std::nullopt; }
    void transcribe(std::vector<float>, std::optional<QString>, Done done) override
    {
        done(Error::make(QStringLiteral("absent"), {}, QStringLiteral("no model")));
    }
};
// Declines at once, so no download is started. The fixture relies on this when it gives the
// dispatch empty download functions.
struct NeverAlert final : ModelMissingAlert {
    void open(const ModelMissingAlertTexts &, std::function<void(bool)> answered) override { answered(false); }
};

// Emits each final text so the test can wait for it.
class FinalTexts : public QObject {
    Q_OBJECT
signals:
    // A Q_OBJECT class in a source file needs the .moc include at the end of this file, or the
    // signal has no definition to link to.
    void arrived(const QString &text);
};

// Stands in for the final-text pipeline: punctuation when asked for, then the final text.
class PunctuatingFinalText final : public FinalTextPipeline {
public:
    // Keeps references, so both objects must outlive this one. The fixture declares them first.
    PunctuatingFinalText(PunctuationService &punctuation, FinalTexts &out) : m_punctuation(punctuation), m_out(out) {}
    void process(quint64, const QString &text) override
    {
        if (!punctuate) {
            emit m_out.arrived(text);
            return;
        }
        // The model is loaded before the text is given to it. The text is captured by value
        // because the callbacks may run after process() has returned and its reference has ended.
        m_punctuation.load([this, text](Result<void>) {
            m_punctuation.addPunctuation(text, [this](QString punctuated) { emit m_out.arrived(punctuated); });
        });
    }
    // Read when a text arrives, so a test has to set it before it dictates.
    bool punctuate = false;

private:
    PunctuationService &m_punctuation;
    FinalTexts &m_out;
};

// espeak-ng's "hello world" at its own rate (22 050 Hz), written once per test process.
QString spokenWav()
{
    // Declared before `path`, whose initialiser uses it. Being static, the folder lives until the
    // process ends, so every fixture can open the same file.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("hello.wav"));
        // Blocks until the program has exited, so the file is complete when the path is returned.
        // If the program is absent there is no file, and openSpokenWav() reports that as a failed
        // open.
        QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), file, QStringLiteral("hello world")});
        return file;
    }();
    return path;
}

std::unique_ptr<FakeWavAudioSystem> openSpokenWav()
{
    Result<std::unique_ptr<FakeWavAudioSystem>> wav = FakeWavAudioSystem::open(spokenWav());
    if (!wav) {
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // The failure is recorded, and an empty sound system is returned because the fixture's
        // members dereference the pointer while they are being built.
        ADD_FAILURE() << "espeak-ng WAV: " << wav.error().logText().toStdString();
        return std::make_unique<FakeWavAudioSystem>(WavAudio{});
    }
    return std::move(wav).value();
}

class EndToEnd : public ::testing::Test {
protected:
    // The old value is saved in the initialiser list, before the body overwrites the variable.
    EndToEnd() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        // All members are already built at this point, so only folder look-ups made from here on
        // see the temporary data folder.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        // Static, so the models are generated once per process. Each test still installs its own
        // copies, because each fixture has its own data folder.
        static QTemporaryDir modelDir;
        static const Result<test::SherpaModels> models = test::generateSherpaModels(modelDir.path());
        if (!models) {
            ADD_FAILURE() << models.error().logText().toStdString();
            return;
        }
        install(models->senseVoiceModel, SenseVoiceService::modelDirectory(), "model.int8.onnx");
        install(models->senseVoiceTokens, SenseVoiceService::modelDirectory(), "tokens.txt");
        install(models->paraformerModel, ParaformerService::modelDirectory(), "model.int8.onnx");
        install(models->paraformerTokens, ParaformerService::modelDirectory(), "tokens.txt");
        install(models->punctuationModel, PunctuationService::modelDirectory(), "model.onnx");

        // The callback also comes with an empty text, which does not count as an error here.
        // Without the filter the `errors.isEmpty()` checks could fail on a good run.
        controller.onError = [this](const QString &s) {
            if (!s.isEmpty())
                errors << s;
        };
        controller.onLog = [this](const QString &s) { logs << s; };
        accessibility.setTrusted(true);
        controller.registerSystemObservers();
        dispatch.attach(controller);
    }
    // A variable that was unset comes back as an empty one, which the XDG rules treat in the same
    // way.
    ~EndToEnd() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    static void install(const QString &from, const QString &folder, const char *name)
    {
        // QFile::copy neither creates the folder nor replaces an existing file. The folder must
        // exist by now and must not hold the model yet, which the fresh data folder of each
        // fixture ensures.
        QFile::copy(from, QDir(folder).filePath(QString::fromLatin1(name)));
    }

    // Dictates the whole file with the provider and waits for the final text.
    QString dictate(ASRProviderType provider)
    {
        settings.providerValue = provider;
        // Both spies are made before the start, so no signal can slip by unseen.
        QSignalSpy delivered(wav.get(), &FakeWavAudioSystem::fileDelivered);
        QSignalSpy final(&finalTexts, &FinalTexts::arrived);
        controller.manualStart();
        // The wait runs the event loop, in which the file is played. Stopping only after the
        // delivery signal keeps the whole of the speech in the recording.
        EXPECT_TRUE(delivered.wait(10'000));
        controller.manualStop();
        // Thirty seconds is less than the engines' 60 s limit, so a stuck engine fails here before
        // the dispatch gives up. The gathered logs and errors are printed with the failure.
        EXPECT_TRUE(final.wait(30'000)) << logs.join(QLatin1Char('\n')).toStdString()
                                        << errors.join(QLatin1Char('\n')).toStdString();
        // A failed EXPECT does not end the function, so first() must be guarded against an empty
        // list.
        return final.isEmpty() ? QString() : final.first().first().toString();
    }

    QTemporaryDir m_data;
    QByteArray m_previousDataHome;
    QtScheduler scheduler;
    FakeSessionSettings settings;
    FakeModifierKeySource keys;
    FakeAccessibility accessibility;
    FakeSleepNotifier sleep;
    // Stands before `devices` and `recorder`, whose initialisers dereference it. The helper never
    // returns null, not even when the WAV cannot be opened.
    std::unique_ptr<FakeWavAudioSystem> wav = openSpokenWav();
    WavCaptureSettings captureSettings;
    FakePermissionGrants grants;
    AudioInputManager devices{*wav, captureSettings};
    LocalAudioRecorder recorder{*wav, devices, captureSettings, grants, scheduler};
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch systemRecognizer;
    RecordingIndicatorRouter indicators;
    FakeSceneDetector scenes;
    FakeAccessibilityGuide guide;
    AppNotifier notifier;
    EnglishEngineSettings engineSettings;
    NeverAlert alert;
    NoWhisper whisper;
    NoQwen3 qwen3;
    // The language is read through `engineSettings` whenever the service calls the lambda, so the
    // settings have to be declared earlier and live longer.
    SenseVoiceService senseVoice{[this] { return engineSettings.recognitionLanguage(); }};
    ParaformerService paraformer;
    PunctuationService punctuation;
    FinalTexts finalTexts;
    PunctuatingFinalText finalText{punctuation, finalTexts};
    LocalEngineDispatch dispatch{LocalEngineServices{engineSettings,
                                                     scheduler,
                                                     recorder,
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
    // Declared after every service it is given, so it is destroyed while they still exist.
    VoiceInputSessionController controller{SessionServices{settings, scheduler, keys, accessibility, sleep, recorder,
                                                           systemSpeech, dispatch, finalText, indicators, scenes,
                                                           grants, guide, notifier}};
    QStringList logs;
    QStringList errors;
};

TEST_F(EndToEnd, SpokenWavThroughSenseVoiceReachesTheFinalText)
{
    // The text comes from the fixed-output model and not from the words in the WAV, so this proves
    // the path and not the recognition.
    EXPECT_EQ(dictate(ASRProviderType::senseVoice), QStringLiteral("HELLO world"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("sense-voice: FINAL 'HELLO world'")));
    // The pipeline double does not know the controller, so nothing moves the session on after the
    // text.
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing) << "the pipeline takes it from here";
}

TEST_F(EndToEnd, SpokenWavThroughParaformerAndPunctuationReachesTheFinalText)
{
    finalText.punctuate = true;
    // The dispatch hands over "hello world", as its log line below shows. The punctuation model
    // then puts "，" between the words and "。" at the end.
    EXPECT_EQ(dictate(ASRProviderType::paraformer), QStringLiteral("hello，world。"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("paraformer: FINAL 'hello world'")));
}

}  // namespace
}  // namespace parlendo

#include "endtoend_test.moc"
