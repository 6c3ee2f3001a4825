// The composed services over doubles of the desktop: settings read at each call, the stored hub
// token, the recognisers' warm-ups on tiny models, and Qwen3-ASR through the real dispatch.
#include "core/paths.h"
#include "correction/modelwarmupmanager.h"
#include "dashboard/icloudsyncservice.h"
#include "dashboard/usagemetricsstore.h"
#include "graphharness.h"
#include "hub/hubbase.h"
#include "loopbackhttpserver.h"
#include "models/laboratory.h"
#include "models/labpagemodel.h"
#include "models/reloadactivemodels.h"
#include "qwen3asrmodels.h"
#include "recognition/localwhisperservice.h"
#include "recognition/paraformerservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/sensevoiceservice.h"
#include "session/capture/storedaudiocapturesettings.h"
#include "session/dispatch/qwen3asrsessiontranscriber.h"
#include "session/dispatch/storedlocalenginesettings.h"
#include "session/insertion/storedfinaltextsettings.h"
#include "session/storedsessionsettings.h"
#include "sherpamodels.h"
#include "tinymodels.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace parlendo::test {
namespace {

void installSherpaModels()
{
    // Generated once per process and then copied, because each test has its own data folder and
    // starts without models.
    static QTemporaryDir generated;
    static const Result<SherpaModels> models = generateSherpaModels(generated.path());
    ASSERT_TRUE(models.ok()) << models.error().logText().toStdString();
    const auto install = [](const QString &from, const QString &folder, const char *name) {
        // A failed assertion leaves this lambda alone, so the remaining files are still tried.
        ASSERT_TRUE(QFile::copy(from, QDir(folder).filePath(QString::fromLatin1(name))));
    };
    install(models->senseVoiceModel, SenseVoiceService::modelDirectory(), "model.int8.onnx");
    install(models->senseVoiceTokens, SenseVoiceService::modelDirectory(), "tokens.txt");
    install(models->paraformerModel, ParaformerService::modelDirectory(), "model.int8.onnx");
    install(models->paraformerTokens, ParaformerService::modelDirectory(), "tokens.txt");
}

// ---- Usage counters, synced from the start ----

TEST_F(GraphTest, UsageCountersSyncThroughTheFolderTheSettingsName)
{
    QTemporaryDir folder;
    {
        // A separate store writes the settings and is closed before build() opens the file. The
        // graph has to find the folder and the switch already on disk, since this test never calls
        // start().
        JsonFileDefaultsStore defaults(defaultsPath());
        defaults.setString(QStringLiteral("usage_sync_folder"), folder.path());
        defaults.setBool(QStringLiteral("icloud_sync_enabled"), true);
        ASSERT_TRUE(defaults.flush());
    }
    // Another machine's counts, written before this one starts.
    const QByteArray peerCounts = iCloudSyncService::encodeCounts({{QStringLiteral("2024-01-02"), 5}});
    QFile peer(folder.filePath(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.json")));
    ASSERT_TRUE(peer.open(QIODevice::WriteOnly));
    // The encoded counts are raw bytes, which JSON cannot carry, so they travel as base64 beside
    // the time of writing.
    peer.write(QJsonDocument(QJsonObject{{iCloudSyncService::usageMetricsKey,
                                          QJsonObject{{"data", QString::fromLatin1(peerCounts.toBase64())},
                                                      {"written", "2024-01-02T10:00:00.000Z"}}}})
                   .toJson());
    peer.close();

    build();
    UsageMetricsStore &usage = graph->usageMetrics();
    usage.incrementToday();

    // The start merged the peer's day; the count went out with it, in this machine's own file.
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.json")}, QDir::Files);
    // One file is the peer's and the other this machine's; a single file would mean the new count
    // was never written or had replaced the peer's.
    ASSERT_EQ(files.size(), 2);
    const std::optional<QMap<QString, qint64>> shared = graph->usageSync().pullRemoteCounts();
    ASSERT_TRUE(shared.has_value());
    // The two days differ, so nothing is added up: the peer's 5 stays under 2024-01-02 and the
    // single increment gives 1 under today.
    EXPECT_EQ(shared->value(QStringLiteral("2024-01-02")), 5);
    EXPECT_EQ(shared->value(UsageMetricsStore::dayKey(QDate::currentDate())), 1);
}

// ---- Settings, read at each call ----

TEST_F(GraphTest, AdaptersReadTheSettingAtEachCall)
{
    build();
    ASRSettings &s = graph->settings();
    // The adapters are created before any setting is changed, so one that copied values in its
    // constructor would return stale ones below.
    const StoredLocalEngineSettings engine(s);
    const StoredSystemSpeechSettings speech(s);
    const StoredFinalTextSettings finalText(s);
    const StoredSessionSettings session(s);
    const StoredAudioCaptureSettings capture(s);

    s.setLanguage(QStringLiteral("ja-JP"));
    s.setLocalWhisperModel(QStringLiteral("small"));
    // Splitting at the line breaks gives "Parlendo", an empty line, "  Qt  " and an empty end.
    // Trimming and dropping the empty ones leaves the two words expected below.
    s.setCustomDictionary(QStringLiteral("Parlendo\n\n  Qt  \n"));
    s.setPunctuationEnabled(true);
    s.setTypewriterOutputEnabled(false);
    s.setVadEnabled(false);
    s.setProvider(ASRProviderType::paraformer);
    s.setInputDeviceUID(QStringLiteral("mic-1"));
    EXPECT_EQ(engine.recognitionLanguage(), QStringLiteral("ja-JP"));
    EXPECT_EQ(engine.localWhisperModel(), QStringLiteral("small"));
    EXPECT_EQ(speech.recognitionLanguage(), QStringLiteral("ja-JP"));
    EXPECT_EQ(speech.customDictionaryWords(), (QStringList{QStringLiteral("Parlendo"), QStringLiteral("Qt")}));
    EXPECT_TRUE(finalText.punctuationEnabled());
    EXPECT_FALSE(finalText.typewriterOutputEnabled());
    EXPECT_EQ(finalText.provider(), ASRProviderType::paraformer);
    EXPECT_FALSE(capture.vadEnabled());
    EXPECT_EQ(capture.inputDeviceUID(), QStringLiteral("mic-1"));

    // A change between press and release counts at release.
    s.setLanguage(QStringLiteral("zh-HK"));
    // Each switch set again here takes the opposite of its earlier value, so an adapter that
    // remembered its first answer fails.
    s.setPunctuationEnabled(false);
    s.setVadEnabled(true);
    s.setProvider(ASRProviderType::qwen3ASR);
    s.setInterfaceLanguage(AppInterfaceLanguage::japanese);
    EXPECT_EQ(engine.recognitionLanguage(), QStringLiteral("zh-HK"));
    EXPECT_EQ(engine.interfaceLanguage(), AppInterfaceLanguage::japanese);
    EXPECT_FALSE(finalText.punctuationEnabled());
    EXPECT_TRUE(capture.vadEnabled());
    EXPECT_EQ(capture.provider(), ASRProviderType::qwen3ASR);
    EXPECT_EQ(session.provider(), ASRProviderType::qwen3ASR);
}

// ---- The stored hub token ----

class HubTokenTest : public GraphTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hub.isListening());
        // The loopback server plays the main site and the mirror gets another address, so a
        // request recorded by hub was sent to the main site.
        setHubMainSiteBaseURL(hub.baseUrl().toString());
        setHubMirrorBaseURL(QStringLiteral("http://127.0.0.1:9"));
        setSelectedHubBaseURL(hub.baseUrl().toString());
        // The variable takes precedence over the stored token, so one inherited from the
        // developer's shell would decide the result.
        qunsetenv("HF_TOKEN");
    }
    void TearDown() override
    {
        qunsetenv("HF_TOKEN");
        // These settings belong to the process and not to the graph; left in place, they would
        // reach the tests that follow.
        setHubAccessTokenSetting({});
        setSelectedHubBaseURL({});
        setHubMainSiteBaseURL({});
        setHubMirrorBaseURL({});
    }
    // The Authorization header of the file listing a Qwen3-ASR download asks for first.
    QByteArray authorizationSent()
    {
        // Requests from earlier calls stay in the server's list, so the search starts behind them
        // and finds this download's header.
        const qsizetype before = hub.requests().size();
        QSignalSpy done(&ends, &SessionEnds::idle);
        // Borrows the idle signal to end the wait. No dictation runs in these tests, so nothing
        // else emits it, and the download's result does not matter because only the header is
        // examined.
        graph->qwen3ASR().downloadModel({}, {}, [this](const Result<void> &) { emit ends.idle(); });
        EXPECT_TRUE(done.wait(10'000));
        const auto requests = hub.requests();
        for (qsizetype i = before; i < requests.size(); ++i) {
            if (requests.at(i).path.startsWith(QStringLiteral("/api/models/")))  // not the host probe
                return requests.at(i).header("Authorization");
        }
        // Differs from the empty value that a request without the header gives, so a download that
        // never asked cannot pass for one sent without a token.
        return "(no request)";
    }

    LoopbackHttpServer hub;
};

TEST_F(HubTokenTest, StoredTokenReachesTheMainSiteAfterARestart)
{
    build();
    graph->start();
    graph->settings().setHubAccessToken(QStringLiteral("stored-secret"));
    EXPECT_EQ(authorizationSent(), "Bearer stored-secret") << "a change counts at once";
    // Puts the token on disk, where the next graph has to read it from.
    static_cast<JsonFileDefaultsStore &>(graph->defaults()).flush();

    // Clears the copy kept by the process. Without this the second graph could send the right
    // token without having read it from the defaults file.
    setHubAccessTokenSetting({});
    build();  // the restart: a new graph over the same defaults file
    graph->start();
    EXPECT_EQ(graph->settings().hubAccessToken(), QStringLiteral("stored-secret"));
    EXPECT_EQ(authorizationSent(), "Bearer stored-secret");
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("stored-secret"))) << "never logged";

    // Set but empty is not the same as unset: it overrides the stored token, which is still in the
    // settings, and the request goes out without one.
    qputenv("HF_TOKEN", "");
    EXPECT_EQ(authorizationSent(), QByteArray()) << "HF_TOKEN set empty means no token";
}

// Where mlx cannot run, an MLX correction back end kept from elsewhere becomes llama.cpp, told once.
TEST_F(GraphTest, AStoredMlxBackEndBecomesLlamaWithANoteOnce)
{
    // The fields after and notes describe the first launch; on the second the back end must be
    // unchanged and no note may appear.
    struct Case {
        const char *name;
        CorrectionBackend stored;
        bool mlxRuns;
        CorrectionBackend after;
        int notes;
    };
    const Case cases[] = {
        {"mlx where it cannot run", CorrectionBackend::appleMlx, false, CorrectionBackend::llamaCpp, 1},
        {"mlx where it runs", CorrectionBackend::appleMlx, true, CorrectionBackend::appleMlx, 0},
        {"llama", CorrectionBackend::llamaCpp, false, CorrectionBackend::llamaCpp, 0},
        {"off", CorrectionBackend::disabled, false, CorrectionBackend::disabled, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For the first case, launch one turns appleMlx into llamaCpp with one note. Launch two
        // reads llamaCpp from the file, finds nothing to change and shows none.
        for (int start = 0; start < 2; ++start) {  // the second is the next launch
            auto alert = std::make_unique<CountingSpeechModelAlert>();
            // Taken before the alert is moved into the graph; valid until the next build()
            // destroys that graph.
            CountingSpeechModelAlert &notes = *alert;
            build(std::make_unique<CountingModelMissingAlert>(), std::move(alert));
            // Has to be set between build(), which creates the fake, and start(), which acts on
            // the answer.
            static_cast<FakeMLXRuntime &>(*graph->backends().mlx).available = c.mlxRuns;
            // Stored on the first launch only, since the second must see what the first left
            // behind. It also overwrites the previous case's value, as all cases share one
            // defaults file.
            if (start == 0)
                graph->settings().setCorrectionBackend(c.stored);
            graph->start();
            EXPECT_EQ(graph->settings().correctionBackend(), c.after);
            EXPECT_EQ(notes.shown, start == 0 ? c.notes : 0);
            static_cast<JsonFileDefaultsStore &>(graph->defaults()).flush();
        }
    }
}

TEST_F(GraphTest, StartNamesTheDesktopSessionInOneLine)
{
    build();
    graph->start();
    // The repeated start must not print the line again, which the count of 1 checks.
    graph->start();
    const QString line = QStringLiteral("desktop session: family=x11 (environment) hotkey=xinput2 keys=xtest "
                                        "clipboard=x11 front-app=x11 accessibility=atspi");
    ASSERT_TRUE(waitForPrinted(line));
    EXPECT_EQ(printed.count(line), 1);
    EXPECT_TRUE(graph->desktopSession().session().has_value());
}

TEST_F(GraphTest, ARoadThatAnswersLaterNamesTheSessionAgain)
{
    build();
    graph->start();
    // The placeholder stands for the keys road, the one part that differs between the two lines:
    // first xtest, then unavailable(portal-refused).
    const QString line = QStringLiteral("desktop session: family=x11 (environment) hotkey=xinput2 keys=%1 "
                                        "clipboard=x11 front-app=x11 accessibility=atspi");
    ASSERT_TRUE(waitForPrinted(line.arg(QStringLiteral("xtest"))));
    // An empty road with a reason marks it as unavailable. The change alone must bring a new line,
    // without another start().
    graph->desktopSession().updateRoad(DesktopRoad::keys, {{}, QStringLiteral("portal-refused")});
    EXPECT_TRUE(waitForPrinted(line.arg(QStringLiteral("unavailable(portal-refused)"))));
}

// ---- Warm-ups, one per provider ----

TEST_F(GraphTest, WhisperWarmsUpTheStoredModel)
{
    build();
    const QString path = LocalWhisperService::modelPath(QStringLiteral("tiny"));
    // The folder and file name both come from modelPath(), so the generated model lies where the
    // service looks for "tiny".
    const Result<QString> generated = generateTinyWhisper(
        QFileInfo(path).absolutePath(), {QStringLiteral("hello"), false, {}, QFileInfo(path).fileName()});
    ASSERT_TRUE(generated.ok()) << generated.error().logText().toStdString();
    graph->settings().setLocalWhisperModel(QStringLiteral("tiny"));
    graph->settings().setProvider(ASRProviderType::whisperLocal);
    graph->warmups().warmupAll();
    // The line reports a successful warm-up and ends with the model's name, so loading a different
    // model would not match.
    EXPECT_TRUE(waitForPrinted(QStringLiteral("[ParlendoAi][Whisper] 模型预热成功: tiny")));
}

// A lab model switched on from the lab page is what the warm-up loads, though the page asks for
// the reload when the model id changes, before the engine or correction back end follows.
TEST_F(GraphTest, SwitchingOnALabModelWarmsThatModel)
{
    build();
    // Starts with another engine and with correction off. A reload that read the settings too
    // early would warm up SenseVoice and print its tag, which the loop at the end rules out.
    graph->settings().setProvider(ASRProviderType::senseVoice);
    graph->settings().setCorrectionBackend(CorrectionBackend::disabled);
    QTemporaryDir picked;
    TinyWhisperOptions whisper;
    whisper.fixedText = QStringLiteral("hello");
    // The import derives the id from this name: "Tiny Whisper.bin" becomes tiny-whisper, which the
    // engine prints as lab-tiny-whisper.
    whisper.fileName = QStringLiteral("Tiny Whisper.bin");
    const Result<QString> whisperFile = generateTinyWhisper(picked.path(), whisper);
    ASSERT_TRUE(whisperFile.ok()) << whisperFile.error().logText().toStdString();
    TinyLlamaOptions llama;
    llama.fileName = QStringLiteral("Tiny Llama.gguf");
    const Result<QString> llamaFile = generateTinyLlama(picked.path(), llama);
    ASSERT_TRUE(llamaFile.ok()) << llamaFile.error().logText().toStdString();

    Laboratory lab(graph->defaults(), graph->settings(), false);
    for (const auto &[kind, file] : {std::pair{Laboratory::ImportKind::whisper, whisperFile.value()},
                                     std::pair{Laboratory::ImportKind::gguf, llamaFile.value()}}) {
        // A new spy for each file, so the end of the first import cannot be taken for the end of
        // the second.
        QSignalSpy ended(&lab, &Laboratory::importEnded);
        lab.importModel(kind, file);
        ASSERT_TRUE(ended.wait(30'000));
    }
    // Declared before page, whose callback holds a reference to it, so it is destroyed after page.
    ActiveModelReload reload(graph->whisper(), graph->warmups(), graph->scheduler());
    LabPageModel page(lab, [&reload] { reload.request(); });

    lab.activate(LabModelType::whisper, QStringLiteral("tiny-whisper"));
    // Waiting here lets the first reload finish before the second switch, so the two cannot merge
    // and the final count is exactly 2.
    EXPECT_TRUE(waitForPrinted(QStringLiteral("[ParlendoAi][Whisper] 模型预热成功: lab-tiny-whisper")));
    lab.activate(LabModelType::correction, QStringLiteral("tiny-llama"));
    EXPECT_TRUE(waitForPrinted(QStringLiteral("🦙 [LlamaCpp] 准备加载模型: lab-tiny-llama")));
    EXPECT_TRUE(waitForPrinted(QStringLiteral("✅ [LlamaCpp] 模型加载成功")));
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("[SenseVoice]"))) << line.toStdString();
    EXPECT_EQ(printed.count(QStringLiteral("🧠 [Warmup] 模型预热指令已发出")), 2) << "one reload per switch";
}

TEST_F(GraphTest, SenseVoiceAndParaformerWarmUpAndADictationLoadsNothingAgain)
{
    build();
    // Follows the fixture's constructor, so the model directories resolve to this test's own data
    // folder.
    installSherpaModels();
    graph->settings().setLanguage(QStringLiteral("en-US"));
    graph->settings().setProvider(ASRProviderType::paraformer);
    graph->warmups().warmupAll();
    EXPECT_TRUE(waitForPrinted(QStringLiteral("🎙️ [Paraformer] 预热成功")));

    graph->settings().setProvider(ASRProviderType::senseVoice);
    graph->warmups().warmupAll();
    ASSERT_TRUE(waitForPrinted(QStringLiteral("🎙️ [SenseVoice] 预热成功")));
    // Sets the baseline for the dictation: the warm-up loaded the model once, and a second load
    // would raise this to 2.
    EXPECT_EQ(printed.count(QStringLiteral("✅ [SenseVoice] 加载完成")), 1);

    // Has to exist before dictate(), which runs the event loop and could let the result pass
    // unseen.
    QSignalSpy final(&ends, &SessionEnds::finalText);
    dictate(ASRProviderType::senseVoice);
    ASSERT_TRUE(final.wait(30'000)) << sessionLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(final.first().first().toString(), QStringLiteral("HELLO world"));
    EXPECT_EQ(printed.count(QStringLiteral("✅ [SenseVoice] 加载完成")), 1) << "the warm-up's model served";
}

TEST_F(GraphTest, SenseVoiceWithoutItsFilesPrintsItsFailureAndShowsNothing)
{
    build();
    graph->settings().setProvider(ASRProviderType::senseVoice);
    graph->warmups().warmupAll();
    // The line says that the warm-up failed because the model is not downloaded. Waiting for it
    // ensures the failure has been handled before the alert count is read.
    EXPECT_TRUE(waitForPrinted(
        QStringLiteral("🎙️ [SenseVoice] 预热失败: SenseVoice 模型未下载，请在模型管理页下载")));
    // Nobody asked for a dictation, so a failed warm-up must not interrupt with a dialog.
    EXPECT_EQ(modelMissing->shown, 0);
}

TEST_F(GraphTest, Qwen3ASRWarmsUpOnlyWithItsModel)
{
    build();
    graph->start();
    graph->settings().setProvider(ASRProviderType::qwen3ASR);
    graph->warmups().warmupAll();
    ASSERT_TRUE(waitForPrinted(QStringLiteral("🧠 [Warmup] 模型预热指令已发出")));
    // The warm-up runs on the next turn of the event loop; after it, nothing was asked of the engine.
    QSignalSpy next(&ends, &SessionEnds::printed);
    // Posted behind the warm-up, so it runs once that has had its turn. Checking right away would
    // pass even if the engine were about to load.
    graph->scheduler().post([this] { emit ends.printed(QStringLiteral("(turn)")); });
    ASSERT_TRUE(next.wait(5'000));
    EXPECT_FALSE(graph->qwen3ASR().isLoaded());
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("[Qwen3ASR]"))) << line.toStdString();

    // Adding the model is the only change before the second warm-up, which shows that its presence
    // is checked at each call and not once at the start.
    ASSERT_TRUE(generateQwen3ASRModel(Qwen3ASRService::defaultModelFolder()).ok());
    graph->warmups().warmupAll();
    EXPECT_TRUE(waitForPrinted(QStringLiteral("🎙️ [Qwen3ASR] 预热成功")));
    EXPECT_TRUE(graph->qwen3ASR().isLoaded());
}

// ---- Qwen3-ASR through the dispatch ----

TEST_F(GraphTest, Qwen3ASRDictationReachesTheFinalText)
{
    build();
    graph->start();
    ASSERT_TRUE(generateQwen3ASRModel(Qwen3ASRService::defaultModelFolder()).ok());
    // The test model drops its first word when told the speech is Chinese (the default language).
    graph->settings().setLanguage(QStringLiteral("en-US"));
    QSignalSpy final(&ends, &SessionEnds::finalText);
    dictate(ASRProviderType::qwen3ASR);
    ASSERT_TRUE(final.wait(30'000)) << sessionLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(final.first().first().toString(), QStringLiteral("Hello world."));
    // The final text alone does not tell which recogniser produced it; this log entry ties it to
    // the Qwen3-ASR path.
    EXPECT_TRUE(sessionLog.contains(QStringLiteral("qwen3-asr: FINAL 'Hello world.'")));
}

TEST_F(GraphTest, Qwen3ASRWithItsModelRemovedReportsTheErrorAndEndsIdle)
{
    build();
    graph->start();
    // Both spies come before dictate(), because the error and the return to idle may arrive while
    // it is still waiting for the audio.
    QSignalSpy error(&ends, &SessionEnds::error);
    QSignalSpy idle(&ends, &SessionEnds::idle);
    dictate(ASRProviderType::qwen3ASR);
    ASSERT_TRUE(error.wait(30'000)) << sessionLog.join(QLatin1Char('\n')).toStdString();
    // The message has two parts: the session's prefix naming the engine, then the service's own
    // reason, that the model is not downloaded.
    EXPECT_EQ(error.first().first().toString(),
              QStringLiteral("Qwen3-ASR 出错：Qwen3-ASR 模型未下载，请在模型管理页下载"));
    // wait() reacts to new signals only, so an idle that came along with the error has to be found
    // through the count.
    EXPECT_TRUE(idle.count() > 0 || idle.wait(5'000));
    EXPECT_EQ(graph->controller().state(), VoiceSessionState::idle);
    EXPECT_EQ(modelMissing->shown, 0) << "Qwen3-ASR offers no download alert";
}

TEST_F(GraphTest, Qwen3ASRHintFollowsTheLanguageStoredAtTheCall)
{
    build();
    const StoredLocalEngineSettings engine(graph->settings());
    // Created before either language is set and used for both, so the hint must be worked out at
    // each call. No model is needed for this.
    const Qwen3ASRSessionTranscriber transcriber(graph->qwen3ASR(), engine);
    graph->settings().setLanguage(QStringLiteral("zh-HK"));
    EXPECT_EQ(transcriber.languageHint(), QStringLiteral("cantonese"));
    graph->settings().setLanguage(QStringLiteral("auto"));
    // With "auto" there is no language to pass on, so the result is no hint at all and not an
    // empty string.
    EXPECT_EQ(transcriber.languageHint(), std::nullopt);
}

// ---- Start-up ----

TEST_F(GraphTest, StartMovesAnOlderQwen3ASRFolderOfOurOwnIntoPlace)
{
    // Can be asked before build() because it is static, and it already points into this test's
    // cache, which the fixture's constructor has set.
    const QString old = ServiceGraph::legacyQwen3ASRFolder();
    ASSERT_TRUE(old.startsWith(AppPaths::cacheDir() + QStringLiteral("/huggingface/sherpa-onnx/")));
    // The old folder must be complete before start(), where the move takes place.
    ASSERT_TRUE(generateQwen3ASRModel(old).ok());
    build();
    graph->start();
    // The old folder must be gone, which tells a move from a copy; the next check confirms that
    // the model is usable in its new place.
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(graph->qwen3ASR().isModelDownloaded());
    EXPECT_TRUE(waitForPrinted(QStringLiteral("🎙️ [Qwen3ASR] 已迁移模型到 App 内部目录")));
}

}  // namespace
}  // namespace parlendo::test
