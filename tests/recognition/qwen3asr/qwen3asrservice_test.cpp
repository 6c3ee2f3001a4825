/*
 * Tests the Qwen3 speech recogniser from three sides: recognising sound with a small generated
 * model, downloading the model from a loopback server, and moving an older model folder into
 * place. Recognition tests write a model into the default folder before the service is used and
 * then compare text, error code or printed lines. The download fixture keeps its generated model
 * in a separate folder and serves it over HTTP for the service to fetch. Migration is tested
 * through static calls, with a replaceable rename step so that its errors can be chosen.
 */
#include "awaitedanswer.h"
#include "core/paths.h"
#include "heldqwen3asr.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"
#include "qwen3asrmodels.h"
#include "recognition/qwen3asrservice.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/stat.h>

#include <cmath>
#include <system_error>

namespace parlendo::test {
namespace {

// Sound at 16000 samples a second, so tone(2.5) is 40000 samples. The step of 0.05 radians a
// sample makes a tone of about 127 Hz.
std::vector<float> tone(double seconds)
{
    std::vector<float> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(double(i) * 0.05));
    return samples;
}

class Qwen3ASRServiceTest : public HubTest {
protected:
    // Waits for the answer and turns a missing one into an error, so that a caller's check of ok()
    // fails instead of reading an empty optional.
    Result<QString> transcribe(Qwen3ASRService &service, std::vector<float> samples, std::optional<QString> hint = {})
    {
        // Shared with the callback: an answer after the wait gave up lands there harmlessly.
        AwaitedAnswer<Result<QString>> answer;
        service.transcribe(std::move(samples), hint, answer.callback());
        return answer.wait().value_or(Result<QString>(Error::make(QStringLiteral("no answer"))));
    }
};

TEST_F(Qwen3ASRServiceTest, RecognisesWithAndWithoutALanguageAndLoadsOnce)
{
    ASSERT_TRUE(generateQwen3ASRModel(Qwen3ASRService::defaultModelFolder()).ok());
    Qwen3ASRService service;
    ASSERT_TRUE(service.isModelDownloaded());
    const Result<QString> plain = transcribe(service, tone(1.0));
    ASSERT_TRUE(plain.ok()) << plain.error().logText().toStdString();
    EXPECT_EQ(plain.value(), QStringLiteral("Hello world."));
    // The test model leaves out its first word when the stream's language option names Chinese,
    // so this shows the hint reached the model, capitalised as the model writes it.
    const Result<QString> hinted = transcribe(service, tone(1.0), QStringLiteral("chinese"));
    ASSERT_TRUE(hinted.ok());
    EXPECT_EQ(hinted.value(), QStringLiteral("world."));
    const Result<QString> english = transcribe(service, tone(1.0), QStringLiteral("english"));
    ASSERT_TRUE(english.ok());
    EXPECT_EQ(english.value(), QStringLiteral("Hello world."));
    // Three recognitions went through the service, so a single line shows that the later two used
    // the model already in memory.
    EXPECT_EQ(lines.count(QStringLiteral("🎙️ [Qwen3ASR] 从本地缓存加载模型")), 1);
    EXPECT_TRUE(service.isLoaded());
}

TEST_F(Qwen3ASRServiceTest, LongRecordingIsSplitIntoPiecesAndJoined)
{
    ASSERT_TRUE(generateQwen3ASRModel(Qwen3ASRService::defaultModelFolder()).ok());
    // With the limit at one second, 2.5 seconds cannot fit in two pieces. The model says its
    // sentence once for each, which makes the pieces countable in the joined text.
    Qwen3ASRService service(Qwen3ASRService::Options{{}, 1.0});
    const Result<QString> text = transcribe(service, tone(2.5));
    ASSERT_TRUE(text.ok()) << text.error().logText().toStdString();
    EXPECT_EQ(text.value(), QStringLiteral("Hello world. Hello world. Hello world."));
}

TEST_F(Qwen3ASRServiceTest, AnAbandonedRecognitionStopsAtItsNextPieceAndTheQueuedOnesAreSkipped)
{
    ASSERT_TRUE(generateQwen3ASRModel(Qwen3ASRService::defaultModelFolder()).ok());
    LoadGate gate;
    gate.reset(1);
    HeldPiecesQwen3ASR service(gate);
    AwaitedAnswer<Result<QString>> running, queued, next;
    service.transcribe(tone(2.5), {}, running.callback());  // three pieces
    // The first recording must have reached the gate before it is abandoned; otherwise it might be
    // dropped unstarted and the stop between pieces would not be tested.
    ASSERT_TRUE(gate.waitEntered(1));
    service.transcribe(tone(2.5), {}, queued.callback());
    service.abandonRecognitions();
    service.transcribe(tone(1.0), {}, next.callback());
    gate.release();

    const std::optional<Result<QString>> &text = next.wait();
    ASSERT_TRUE(text && text->ok());
    EXPECT_EQ(text->value(), QStringLiteral("Hello world."));
    // One worker: by the next answer both abandoned recognitions are behind it.
    EXPECT_EQ(service.started(), (QList<size_t>{0, 1, 0})) << "the abandoned recognitions went on decoding";
    // Gives an answer already posted to this thread the chance to arrive before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.hasAnswer());
    EXPECT_FALSE(queued.hasAnswer());
    EXPECT_EQ(lines.count(QStringLiteral("🎙️ [Qwen3ASR] 已放弃超时的识别")), 1);
}

TEST_F(Qwen3ASRServiceTest, CutsFallOnTheQuietestMomentAndPiecesFit)
{
    std::vector<float> samples = tone(5.0);
    std::fill(samples.begin() + 15000, samples.begin() + 16600, 0.0f);  // a pause just before 1 s
    const std::vector<size_t> ends = Qwen3ASRService::pieceEnds(samples, 16000);
    ASSERT_GE(ends.size(), 5u);  // no piece longer than the limit, so five at least
    ASSERT_LE(ends.size(), 6u);
    EXPECT_GE(ends.front(), 15000u);
    EXPECT_LE(ends.front(), 16600u);
    size_t start = 0;
    // Each end is exclusive and is also the next piece's start. The lower bound of 8000 keeps a
    // cut out of the first half of the allowed length, which would leave needlessly short pieces.
    for (const size_t end : ends) {
        EXPECT_LE(end - start, 16000u);
        EXPECT_GT(end - start, 8000u);
        start = end;
    }
    EXPECT_EQ(ends.back(), samples.size());
}

TEST_F(Qwen3ASRServiceTest, MissingFilesAreModelNotDownloaded)
{
    Qwen3ASRService service;
    const Result<QString> text = transcribe(service, tone(0.5));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().code, Qwen3ASRError::kModelNotDownloaded);
    EXPECT_EQ(text.error().message, QStringLiteral("Qwen3-ASR 模型未下载，请在模型管理页下载"));
}

TEST_F(Qwen3ASRServiceTest, DamagedModelFailsToLoadWithItsText)
{
    const QString folder = Qwen3ASRService::defaultModelFolder();
    ASSERT_TRUE(generateQwen3ASRModel(folder).ok());
    // The file is overwritten, not removed, so the check for required files still passes and the
    // failure comes from loading.
    write(folder + QStringLiteral("/decoder.int8.onnx"), "not an onnx file");
    Qwen3ASRService service;
    const Result<QString> text = transcribe(service, tone(0.5));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().code, Qwen3ASRError::kLoadFailed);
    EXPECT_TRUE(text.error().message.startsWith(QStringLiteral("Qwen3-ASR 加载失败：")));
}

TEST(Qwen3ASRLanguageTest, HintsAndTheModelsLetterCase)
{
    // The region decides between two hints for the same language code: zh-HK gives cantonese,
    // zh-TW chinese. A tag without a hint, like auto or pt-BR, gives nullopt rather than a guess.
    EXPECT_EQ(Qwen3ASRService::languageHint(QStringLiteral("zh-HK")), QStringLiteral("cantonese"));
    EXPECT_EQ(Qwen3ASRService::languageHint(QStringLiteral("zh-TW")), QStringLiteral("chinese"));
    EXPECT_EQ(Qwen3ASRService::languageHint(QStringLiteral("auto")), std::nullopt);
    EXPECT_EQ(Qwen3ASRService::languageHint(QStringLiteral("pt-BR")), std::nullopt);
    EXPECT_EQ(Qwen3ASRService::streamLanguage(QStringLiteral("cantonese")), QStringLiteral("Cantonese"));
}

class Qwen3ASRDownloadTest : public Qwen3ASRServiceTest {
protected:
    void SetUp() override
    {
        Qwen3ASRServiceTest::SetUp();
        ASSERT_TRUE(hub.isListening());
        setHubMainSiteBaseURL(hub.baseUrl().toString());
        // Written to a folder of its own: in the default folder the model would already count as
        // downloaded.
        ASSERT_TRUE(generateQwen3ASRModel(path(QStringLiteral("export"))).ok());
    }
    // Serves the generated export, leaving out `withheld`, plus a README.
    void serveExport(const QString &withheld = {})
    {
        const QString source = path(QStringLiteral("export"));
        QByteArray siblings;
        const QStringList names = filesIn(source) + QStringList{QStringLiteral("README.md")};
        for (const QString &name : names) {
            // A withheld file is missing from the listing as well as from the server, so the
            // download itself meets no failed request for it.
            if (name == withheld)
                continue;
            siblings += (siblings.isEmpty() ? "" : ",") + QByteArray("{\"rfilename\":\"") + name.toUtf8() + "\"}";
            hub.serveBytes(repo() + QStringLiteral("/resolve/main/") + name, read(source + QLatin1Char('/') + name));
        }
        hub.serveBytes(QStringLiteral("/api/models") + repo(), "{\"siblings\":[" + siblings + "]}");
    }
    // Builds the repository path from the last part of the model folder: a folder named
    // owner_model gives /owner/model. Every underscore becomes a slash, so this holds only while
    // the name has a single one, between owner and model.
    static QString repo()
    {
        return QStringLiteral("/")
               + QFileInfo(Qwen3ASRService::defaultModelFolder())
                     .fileName()
                     .replace(QLatin1Char('_'), QLatin1Char('/'));
    }
    std::optional<Result<void>> download(Qwen3ASRService &service, QStringList &statuses)
    {
        std::optional<Result<void>> outcome;
        QEventLoop loop;
        service.downloadModel(
            {}, [&](const QString &s) { statuses.append(s); },
            [&](const Result<void> &r) {
                outcome = r;
                loop.quit();
            });
        // The completion may already have run inside downloadModel(). A quit() before exec() has
        // no effect, so entering the loop then would wait out the full ten seconds.
        if (!outcome) {
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return outcome;
    }

    LoopbackHttpServer hub;
};

TEST_F(Qwen3ASRDownloadTest, DownloadFetchesTheExportWithTheTokenOnTheMainSite)
{
    qputenv("HF_TOKEN", "secret");
    serveExport();
    Qwen3ASRService service;
    QStringList statuses;
    const std::optional<Result<void>> outcome = download(service, statuses);
    // Unset before the first assertion, because a failing ASSERT leaves the function at once and
    // the token would stay in the environment for later tests.
    qunsetenv("HF_TOKEN");
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok()) << outcome->error().logText().toStdString();
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("正在下载模型文件..."), QStringLiteral("下载完成")}));
    EXPECT_TRUE(service.isModelDownloaded());
    EXPECT_FALSE(QFile::exists(Qwen3ASRService::defaultModelFolder() + QStringLiteral("/README.md")));
    for (const auto &request : hub.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer secret");
}

// "下载完成" only when the model counts as downloaded afterwards.
TEST_F(Qwen3ASRDownloadTest, SnapshotMissingARequiredFileIsAFailureNamingIt)
{
    serveExport(QStringLiteral("decoder.int8.onnx"));
    Qwen3ASRService service;
    QStringList statuses;
    const std::optional<Result<void>> outcome = download(service, statuses);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_TRUE(outcome->error().message.contains(QStringLiteral("decoder.int8.onnx")))
        << outcome->error().message.toStdString();
    EXPECT_FALSE(statuses.contains(QStringLiteral("下载完成")));
    EXPECT_FALSE(service.isModelDownloaded());
}

TEST_F(Qwen3ASRServiceTest, MigrationMovesOnlyOurOwnFolder)
{
    const QString own = AppPaths::cacheDir() + QStringLiteral("/huggingface/old-model");
    write(own + QStringLiteral("/conv_frontend.onnx"), "x");
    const QString shared = path(QStringLiteral("home/.cache/huggingface/hub/model"));
    write(shared + QStringLiteral("/conv_frontend.onnx"), "y");
    // This folder lies outside the app's cache directory, so it stays and nothing is printed; the
    // single line expected at the end comes from the second call alone.
    Qwen3ASRService::migrateModelCache(shared);
    EXPECT_FALSE(QFile::exists(Qwen3ASRService::defaultModelFolder()));
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/conv_frontend.onnx")));
    Qwen3ASRService::migrateModelCache(own);
    EXPECT_EQ(read(Qwen3ASRService::defaultModelFolder() + QStringLiteral("/conv_frontend.onnx")), "x");
    EXPECT_EQ(lines, QStringList{QStringLiteral("🎙️ [Qwen3ASR] 已迁移模型到 App 内部目录")});
}

// Where the cache lies on another file system the rename fails with EXDEV: the model is copied
// and the old folder goes. Any other failure names the system's reason and keeps the old folder.
TEST_F(Qwen3ASRServiceTest, MigrationAcrossFileSystemsCopiesAndNamesTheReasonWhenItFails)
{
    const QString own = AppPaths::cacheDir() + QStringLiteral("/huggingface/old-model");
    const QString target = Qwen3ASRService::defaultModelFolder();
    // Builds a rename step that moves nothing and reports the given error, so that each path can
    // be taken without a second file system.
    const auto failingWith = [](std::errc code) {
        return [code](const QString &, const QString &) { return std::make_error_code(code); };
    };
    const QString prefix = QStringLiteral("🎙️ [Qwen3ASR] 模型迁移失败: ");
    struct Case {
        const char *name;
        std::errc renameError;
        bool withPipe;  // a named pipe in the model folder: nothing a copy can take
        bool moved;
    };
    for (const Case &c : {Case{"other file system", std::errc::cross_device_link, false, true},
                          Case{"refused", std::errc::permission_denied, false, false},
                          Case{"copy fails", std::errc::cross_device_link, true, false}}) {
        SCOPED_TRACE(c.name);
        // A case leaves either the moved model or the old folder behind, so both are removed and
        // the log is emptied before the next.
        lines.clear();
        QDir(target).removeRecursively();
        QDir(own).removeRecursively();
        write(own + QStringLiteral("/conv_frontend.onnx"), "x");
        write(own + QStringLiteral("/tokenizer/vocab.json"), "v");
        if (c.withPipe) {
            ASSERT_EQ(::mkfifo((own + QStringLiteral("/pipe")).toLocal8Bit().constData(), 0600), 0);
        }
        Qwen3ASRService::migrateModelCache(own, failingWith(c.renameError));
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".moving")));
        if (c.moved) {
            EXPECT_EQ(read(target + QStringLiteral("/conv_frontend.onnx")), "x");
            EXPECT_EQ(read(target + QStringLiteral("/tokenizer/vocab.json")), "v");
            EXPECT_FALSE(QFileInfo::exists(own));
            EXPECT_EQ(lines, QStringList{QStringLiteral("🎙️ [Qwen3ASR] 已迁移模型到 App 内部目录")});
            continue;
        }
        // After a failure the model must still be where it was, with nothing at the target that
        // could pass for a complete one.
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(read(own + QStringLiteral("/conv_frontend.onnx")), "x");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().startsWith(prefix)) << lines.first().toStdString();
        // A refused rename has a known reason, so the whole line is compared. The reason for a
        // failed copy is not fixed here, so it only has to be there.
        if (!c.withPipe) {
            EXPECT_EQ(lines.first(), prefix + QString::fromStdString(std::make_error_code(c.renameError).message()));
        } else {
            EXPECT_GT(lines.first().size(), prefix.size()) << "no reason given";
        }
    }
}

}  // namespace
}  // namespace parlendo::test
