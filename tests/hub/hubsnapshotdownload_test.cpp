#include "hub/hubsnapshotdownload.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

namespace parlendo::test {
namespace {

QByteArray listing(const QStringList &names)
{
    QByteArray siblings;
    for (const QString &name : names)
        siblings += (siblings.isEmpty() ? "" : ",") + QByteArray("{\"rfilename\":\"") + name.toUtf8() + "\"}";
    return "{\"id\":\"o/r\",\"siblings\":[" + siblings + "]}";
}

class HubSnapshotDownloadTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(m_main.isListening());
        setHubMainSiteBaseURL(m_main.baseUrl().toString());
        m_folder = path(QStringLiteral("models/o_r"));
    }

    void serveRepo(const QStringList &names)
    {
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), listing(names), "application/json");
        for (const QString &name : names)
            m_main.serveBytes(QStringLiteral("/o/r/resolve/main/") + name, "bytes of " + name.toUtf8());
    }

    Result<void> download(const std::function<void(HubSnapshotDownload &, const QString &)> &onStored = {},
                          const QStringList &requiredFiles = {})
    {
        HubSnapshotDownload::Request request{QStringLiteral("o/r"),
                                             m_folder,
                                             [](const QString &name) { return !name.endsWith(QLatin1String(".md")); },
                                             QStringLiteral("config.json"),
                                             {},
                                             requiredFiles};
        HubSnapshotDownload snapshot(m_network, request);
        QSignalSpy finished(&snapshot, &HubSnapshotDownload::finished);
        QObject::connect(&snapshot, &HubSnapshotDownload::fileStarted,
                         [this](const QString &name, int, int) { m_started.append(name); });
        QObject::connect(&snapshot, &HubSnapshotDownload::fileStored, [&](const QString &name, int, int) {
            if (onStored)
                onStored(snapshot, name);
        });
        snapshot.start();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(10000));
        }
        EXPECT_EQ(finished.size(), 1);
        return finished.isEmpty() ? Result<void>(Error::make(QStringLiteral("none")))
                                  : finished.first().first().value<Result<void>>();
    }

    QNetworkAccessManager m_network;
    LoopbackHttpServer m_main;
    QString m_folder;
    QStringList m_started;
};

TEST_F(HubSnapshotDownloadTest, ResumesAndWritesTheMarkerLast)
{
    serveRepo({QStringLiteral("config.json"), QStringLiteral("a.onnx"), QStringLiteral("README.md"),
               QStringLiteral("tokenizer/vocab.json")});
    write(m_folder + QStringLiteral("/a.onnx"), "already here");
    const Result<void> result = download();
    ASSERT_TRUE(result.ok()) << result.error().logText().toStdString();
    EXPECT_EQ(m_started, (QStringList{QStringLiteral("tokenizer/vocab.json"), QStringLiteral("config.json")}));
    EXPECT_EQ(filesIn(m_folder), (QStringList{QStringLiteral("a.onnx"), QStringLiteral("config.json"),
                                              QStringLiteral("tokenizer/vocab.json")}));
    EXPECT_EQ(read(m_folder + QStringLiteral("/a.onnx")), "already here");
    EXPECT_EQ(read(m_folder + QStringLiteral("/tokenizer/vocab.json")), "bytes of tokenizer/vocab.json");
}

TEST_F(HubSnapshotDownloadTest, UnsafeNamesRefuseTheListingBeforeAnythingIsWritten)
{
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("/abs"), QStringLiteral("a/../../x")}) {
        SCOPED_TRACE(bad.toStdString());
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), listing({QStringLiteral("a.json"), bad}));
        const Result<void> result = download();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, HubError::kInvalidPath);
        EXPECT_TRUE(filesIn(path(QStringLiteral("models"))).isEmpty());
    }
    EXPECT_TRUE(m_main.requests(QStringLiteral("/o/r/resolve/main/a.json")).isEmpty());
}

TEST_F(HubSnapshotDownloadTest, UnreadableListings)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString code;
    };
    for (const Case &c : {Case{"not json", "{oops", HubSnapshotDownload::kInvalidJson},
                          Case{"no siblings", "{\"id\":\"o/r\"}", HubError::kListing},
                          Case{"siblings of strings", "{\"siblings\":[\"a\"]}", HubError::kListing},
                          Case{"top-level array", "[]", HubError::kListing}}) {
        SCOPED_TRACE(c.name);
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), c.body, "application/json");
        const Result<void> result = download();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code);
    }
    m_main.serveStatus(QStringLiteral("/api/models/o/r"), 401, "{\"error\":\"gated\"}");
    EXPECT_EQ(download().error().message, QStringLiteral("HTTP 错误：401 o/r"));
}

TEST_F(HubSnapshotDownloadTest, CancelBetweenFilesStartsNoFurtherFile)
{
    serveRepo({QStringLiteral("a.onnx"), QStringLiteral("b.onnx"), QStringLiteral("config.json")});
    const Result<void> result = download([](HubSnapshotDownload &snapshot, const QString &) { snapshot.cancel(); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kCancelled);
    EXPECT_EQ(m_started, QStringList{QStringLiteral("a.onnx")});
    EXPECT_EQ(filesIn(m_folder), QStringList{QStringLiteral("a.onnx")});
    EXPECT_TRUE(m_main.requests(QStringLiteral("/o/r/resolve/main/b.onnx")).isEmpty());
}

// Success means the model is complete afterwards: a listing without a file the model needs fails
// before anything is fetched, and names what is missing.
TEST_F(HubSnapshotDownloadTest, SnapshotMissingARequiredFileFailsNamingIt)
{
    serveRepo({QStringLiteral("a.onnx"), QStringLiteral("README.md")});
    const QStringList required{QStringLiteral("a.onnx"), QStringLiteral("config.json"), QStringLiteral("b.onnx")};
    const Result<void> result = download({}, required);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kIncomplete);
    EXPECT_TRUE(result.error().message.contains(QStringLiteral("config.json, b.onnx")))
        << result.error().message.toStdString();
    EXPECT_TRUE(m_started.isEmpty());

    // A required file already in the folder need not be listed.
    write(m_folder + QStringLiteral("/config.json"), "{}");
    write(m_folder + QStringLiteral("/b.onnx"), "b");
    EXPECT_TRUE(download({}, required).ok());
}

// The listing's sizes hold: a file that arrives shorter than listed is not stored.
TEST_F(HubSnapshotDownloadTest, FileShorterThanItsListedSizeFails)
{
    m_main.serveBytes(QStringLiteral("/api/models/o/r"),
                      R"({"siblings":[{"rfilename":"a.onnx","size":4},{"rfilename":"b.onnx","lfs":{"size":100}}]})");
    m_main.serveBytes(QStringLiteral("/o/r/resolve/main/a.onnx"), "aaaa");
    m_main.serveBytes(QStringLiteral("/o/r/resolve/main/b.onnx"), "short");
    const Result<void> result = download();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kIncomplete);
    EXPECT_EQ(filesIn(m_folder), QStringList{QStringLiteral("a.onnx")});
}

TEST(HubPathsTest, SafeNamesAndPatterns)
{
    EXPECT_TRUE(isSafeRelativePath(QStringLiteral("tokenizer/vocab.json")));
    for (const char *bad : {"", "/etc/passwd", "..", "a/../b", "./a", "a//b", "a\\b", "a/"})
        EXPECT_FALSE(isSafeRelativePath(QString::fromLatin1(bad))) << bad;
    const QStringList patterns{QStringLiteral("*.json"), QStringLiteral("*.onnx")};
    EXPECT_TRUE(matchesHubPattern(QStringLiteral("tokenizer/vocab.json"), patterns));
    EXPECT_FALSE(matchesHubPattern(QStringLiteral("model.json.bak"), patterns));
    EXPECT_FALSE(HubSnapshotDownload::isValidRepoId(QStringLiteral("../x")));
    EXPECT_FALSE(HubSnapshotDownload::isValidRepoId(QStringLiteral("a/b/c")));
    EXPECT_TRUE(HubSnapshotDownload::isValidRepoId(QStringLiteral("mlx-community/Qwen3-ASR-0.6B-4bit")));
}

}  // namespace
}  // namespace parlendo::test
