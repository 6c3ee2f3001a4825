/*
 * Runs the GGUF and MLX model downloaders against two loopback HTTP servers that stand in for the
 * hub's main site and its mirror, then checks what reaches the caller and what is left on disk.
 * The fixture points the hub base URLs at the servers. Each test first sets up its routes, then
 * starts a download with the callbacks of an Outcome and blocks in its wait, which runs an event
 * loop. GGUF tests fetch a single file; MLX tests fetch a listing and then the files it names.
 */
#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "correction/localllmdownloader.h"
#include "hub/modelhubclient.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"

#include <QEventLoop>
#include <QTimer>

namespace parlendo::test {
namespace {

// What one caller of a download receives.
struct Outcome {
    QList<double> progress;
    // Empty until a completion has run, so tests read it only after wait() has returned true.
    std::optional<Result<QString>> result;
    int completions = 0;
    // Set only while wait() runs its loop, so a completion that comes earlier or later touches no
    // loop.
    QEventLoop *waiting = nullptr;

    // The callbacks keep a pointer to this Outcome, so it must stay in place for as long as they
    // can be called.
    auto onProgress()
    {
        return [this](double f) { progress.append(f); };
    }
    auto onComplete()
    {
        return [this](const Result<QString> &r) {
            ++completions;
            result = r;
            if (waiting)
                waiting->quit();
        };
    }
    // Returns at once when the completion has already run. Otherwise it ends with the completion
    // or after ms milliseconds, and false means that the time ran out.
    bool wait(int ms = 10000)
    {
        if (completions == 0) {
            QEventLoop loop;
            waiting = &loop;
            // The loop is the timer's context object, so an early completion destroys the loop and
            // the pending quit is dropped with it.
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
            waiting = nullptr;
        }
        return completions > 0;
    }
};

// Builds the hub's answer to a listing request: a.txt and b.txt give
// {"siblings":[{"rfilename":"a.txt"},{"rfilename":"b.txt"}]}. Names go in without JSON escaping,
// so they must hold no quote or backslash.
QByteArray listing(const QStringList &names)
{
    QByteArray siblings;
    for (const QString &name : names)
        siblings += (siblings.isEmpty() ? "" : ",") + QByteArray("{\"rfilename\":\"") + name.toUtf8() + "\"}";
    return "{\"siblings\":[" + siblings + "]}";
}

class LocalLLMDownloaderTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(m_main.isListening());
        ASSERT_TRUE(m_mirror.isListening());
        setHubMainSiteBaseURL(m_main.baseUrl().toString());
        setHubMirrorBaseURL(m_mirror.baseUrl().toString());
        m_model = CorrectionModelInfo::availableModels().first();
        // Only the path is kept: the tests register it as a route, and the host comes from the
        // base URLs set above.
        m_ggufPath = m_model.ggufDownloadURL()->path();
    }
    QString repoPath(const QString &name) const
    {
        return QLatin1Char('/') + m_model.mlxRepoId() + QStringLiteral("/resolve/main/") + name;
    }
    // Serves the listing and a body for each name in it. The bodies differ by name, and none
    // equals the "present" that tests write for files already on disk.
    void serveMLX(LoopbackHttpServer &server, const QStringList &names)
    {
        server.serveBytes(QStringLiteral("/api/models/") + m_model.mlxRepoId(), listing(names), "application/json");
        for (const QString &name : names)
            server.serveBytes(repoPath(name), "bytes of " + name.toUtf8());
    }

    LoopbackHttpServer m_main;
    LoopbackHttpServer m_mirror;
    CorrectionModelInfo m_model;
    QString m_ggufPath;
};

TEST_F(LocalLLMDownloaderTest, GGUFStoresAFileThatBeginsWithItsMagic)
{
    const QByteArray gguf = "GGUF" + QByteArray(30'000, '\1');
    m_mirror.serveBytes(QStringLiteral("/blob"), gguf);
    // The main site answers only with a redirect to the other server, so the download succeeds
    // only if it is followed there.
    m_main.serveRedirect(m_ggufPath, m_mirror.url(QStringLiteral("/blob")).toEncoded());
    GGUFModelDownloader downloader;
    Outcome outcome;
    downloader.start(m_model, outcome.onProgress(), outcome.onComplete());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.result->ok()) << outcome.result->error().logText().toStdString();
    EXPECT_EQ(outcome.result->value(), ggufModelPath(m_model.id));
    EXPECT_EQ(read(ggufModelPath(m_model.id)), gguf);
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_DOUBLE_EQ(outcome.progress.last(), 1.0);
    EXPECT_FALSE(downloader.isDownloading());
}

TEST_F(LocalLLMDownloaderTest, GGUFErrorPagesAndCutsNeverBecomeTheModel)
{
    // An older model is in place first, so that a failed download which replaced or removed it
    // would show.
    write(ggufModelPath(m_model.id), "GGUF old");
    struct Case {
        const char *name;
        std::function<void()> serve;
    };
    // The cases fail at different points: the status, the first bytes, and the length. The cut
    // body does begin with the magic, but it has 104 bytes where 5000 are given as the size.
    for (const Case &c :
         {Case{"404", [&] { m_main.serveStatus(m_ggufPath, 404, "Entry not found"); }},
          Case{"200 without magic", [&] { m_main.serveBytes(m_ggufPath, "Invalid username or password."); }},
          Case{"cut", [&] { m_main.serveTruncatedBody(m_ggufPath, "GGUF" + QByteArray(100, 'x'), 5000); }}}) {
        SCOPED_TRACE(c.name);
        c.serve();
        GGUFModelDownloader downloader;
        Outcome outcome;
        downloader.start(m_model, {}, outcome.onComplete());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.result->ok());
        EXPECT_FALSE(outcome.result->error().message.isEmpty());
        EXPECT_EQ(read(ggufModelPath(m_model.id)), "GGUF old");
        // The old model is the only file in the directory, so no partial download stays beside it.
        EXPECT_EQ(filesIn(correctionModelsDirectory()), QStringList{m_model.id + QStringLiteral(".gguf")});
    }
}

TEST_F(LocalLLMDownloaderTest, GGUFCancelCallsNothingAndKeepsNothing)
{
    // At 1024 bytes every 20 ms this body takes about 1.3 seconds, well beyond the 500 ms waited
    // below, so the download cannot finish by itself in that time.
    m_main.serveSlowBody(m_ggufPath, "GGUF" + QByteArray(64 * 1024, 'x'), 1024, std::chrono::milliseconds(20));
    GGUFModelDownloader downloader;
    Outcome outcome;
    downloader.start(
        m_model, [&](double) { downloader.cancel(); }, outcome.onComplete());
    // A cancelled GGUF download does not call its completion, so the wait runs to its end. The MLX
    // downloader differs: it completes with a cancelled error.
    EXPECT_FALSE(outcome.wait(500));
    EXPECT_FALSE(downloader.isDownloading());
    EXPECT_TRUE(filesIn(correctionModelsDirectory()).isEmpty());
}

TEST_F(LocalLLMDownloaderTest, GGUFSecondStartJoinsTheSameModelAndRefusesAnother)
{
    // The slow body keeps the first download running while the other two starts are made.
    m_main.serveSlowBody(m_ggufPath, "GGUF" + QByteArray(4000, 'x'), 1000, std::chrono::milliseconds(10));
    GGUFModelDownloader downloader;
    Outcome first;
    Outcome joined;
    Outcome other;
    downloader.start(m_model, {}, first.onComplete());
    downloader.start(m_model, {}, joined.onComplete());
    downloader.start(CorrectionModelInfo::availableModels().at(1), {}, other.onComplete());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(joined.wait());
    ASSERT_TRUE(other.wait());
    EXPECT_TRUE(first.result->ok());
    EXPECT_TRUE(joined.result->ok());
    // The refusal arrives through the completion of the refused call, and the running download
    // still serves both of its callers.
    EXPECT_EQ(other.result->error().code, QString::fromLatin1(kDownloadBusyErrorCode));
}

TEST_F(LocalLLMDownloaderTest, MLXSkipsPresentFilesAndFetchesConfigLast)
{
    // config.json is listed first but must be fetched last: without it the folder does not count
    // as downloaded, so an interrupted download is not taken for a complete one. README.md is
    // listed to show that it is neither fetched nor counted.
    const QStringList names{QStringLiteral("config.json"),    QStringLiteral("model.safetensors"),
                            QStringLiteral("tokenizer.json"), QStringLiteral("tokenizer.model"),
                            QStringLiteral("vocab.txt"),      QStringLiteral("README.md")};
    serveMLX(m_mirror, names);
    setSelectedHubBaseURL(hubMirrorBaseURL());
    const QString folder = mlxModelPath(m_model.id);
    write(folder + QStringLiteral("/model.safetensors"), "present");
    write(folder + QStringLiteral("/tokenizer.json"), "present");
    MLXModelDownloader downloader;
    QStringList statuses;
    QObject::connect(&downloader, &MLXModelDownloader::statusTextChanged,
                     [&] { statuses.append(downloader.statusText()); });
    Outcome outcome;
    downloader.download(m_model, outcome.onProgress(), outcome.onComplete());
    EXPECT_TRUE(downloader.isDownloading());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.result->ok()) << outcome.result->error().logText().toStdString();
    EXPECT_EQ(outcome.result->value(), folder);
    // Five of the six listed files count and two are already present, so the three fetched bring
    // the progress to 3/5, 4/5 and 5/5.
    EXPECT_EQ(outcome.progress, (QList<double>{0.6, 0.8, 1.0}));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("获取文件列表..."), QStringLiteral("下载 tokenizer.model..."),
                                     QStringLiteral("下载 vocab.txt..."), QStringLiteral("下载 config.json...")}));
    // The last status text stays after the download has ended.
    EXPECT_EQ(downloader.statusText(), QStringLiteral("下载 config.json..."));
    EXPECT_FALSE(downloader.isDownloading());
    EXPECT_TRUE(isMLXModelDownloaded(m_model.id));
    // A second fetch would have left "bytes of model.safetensors" here.
    EXPECT_EQ(read(folder + QStringLiteral("/model.safetensors")), "present");
    // With the mirror selected, neither the listing nor a file is asked of the main site.
    EXPECT_TRUE(m_main.requests().isEmpty());
}

TEST_F(LocalLLMDownloaderTest, MLXFailuresReachTheCompletionAsCorrectionErrors)
{
    struct Case {
        const char *name;
        std::function<void()> serve;
        // Left empty where only the kind of error matters and not its wording.
        QString description;
    };
    const QString listPath = QStringLiteral("/api/models/") + m_model.mlxRepoId();
    for (const Case &c : {Case{"no siblings", [&] { m_main.serveBytes(listPath, "{\"id\":1}"); },
                               QStringLiteral("推理失败：无法解析 HuggingFace 文件列表")},
                          Case{"file answers 404",
                               [&] {
                                   m_main.serveBytes(listPath, listing({QStringLiteral("config.json")}));
                                   // The listing names the file but no route serves it, so the
                                   // failure comes from the file request and not from the listing.
                                   m_main.removeRoute(repoPath(QStringLiteral("config.json")));
                               },
                               QStringLiteral("推理失败：HTTP 错误：404 config.json")},
                          Case{"escaping name",
                               [&] { m_main.serveBytes(listPath, listing({QStringLiteral("../../evil.json")})); },
                               {}}}) {
        SCOPED_TRACE(c.name);
        c.serve();
        MLXModelDownloader downloader;
        Outcome outcome;
        downloader.download(m_model, {}, outcome.onComplete());
        ASSERT_TRUE(outcome.wait());
        ASSERT_FALSE(outcome.result->ok());
        const auto correction = CorrectionError::fromError(outcome.result->error());
        ASSERT_TRUE(correction.has_value());
        if (!c.description.isEmpty()) {
            EXPECT_EQ(correction->errorDescription(), c.description);
        }
        EXPECT_FALSE(isMLXModelDownloaded(m_model.id));
        EXPECT_FALSE(downloader.isDownloading());
    }
    // The listed name climbs two directories out of the model's folder, so it must be refused and
    // not written there.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("data/com.dev.ParlendoAi/evil.json"))));
}

// Success means the folder counts as present afterwards.
TEST_F(LocalLLMDownloaderTest, MLXSnapshotWithoutConfigIsAFailureNamingIt)
{
    // Both listed files can be fetched, so the missing config.json is the only reason to fail.
    serveMLX(m_main, {QStringLiteral("model.safetensors"), QStringLiteral("tokenizer.json")});
    MLXModelDownloader downloader;
    Outcome outcome;
    downloader.download(m_model, {}, outcome.onComplete());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_TRUE(outcome.result->error().message.contains(QStringLiteral("config.json")))
        << outcome.result->error().message.toStdString();
    EXPECT_FALSE(isMLXModelDownloaded(m_model.id));
    EXPECT_FALSE(downloader.isDownloading());
}

TEST_F(LocalLLMDownloaderTest, MLXCancelMidFileKeepsWhatWasStored)
{
    serveMLX(m_main, {QStringLiteral("a.safetensors"), QStringLiteral("config.json")});
    // Replaces the quick route set by serveMLX, so that config.json is still arriving when the
    // cancel comes.
    m_main.serveSlowBody(repoPath(QStringLiteral("config.json")), QByteArray(64 * 1024, 'c'), 1024,
                         std::chrono::milliseconds(20));
    MLXModelDownloader downloader;
    Outcome outcome;
    QObject::connect(&downloader, &MLXModelDownloader::statusTextChanged, [&] {
        // This status appears once a.safetensors is stored, since config.json comes last. The zero
        // timer lets the cancel run from the event loop and not inside the downloader's own
        // signal.
        if (downloader.statusText() == QStringLiteral("下载 config.json..."))
            QTimer::singleShot(0, &downloader, [&] {
                downloader.cancel();
                EXPECT_FALSE(downloader.isDownloading());
            });
    });
    downloader.download(m_model, {}, outcome.onComplete());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->error().code, HubError::kCancelled);
    // The finished file is kept for a later download to skip, and nothing of the unfinished
    // config.json remains.
    EXPECT_EQ(filesIn(mlxModelPath(m_model.id)), QStringList{QStringLiteral("a.safetensors")});
}

}  // namespace
}  // namespace parlendo::test
