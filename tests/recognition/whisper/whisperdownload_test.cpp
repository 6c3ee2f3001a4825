// Whisper model downloads from a loopback hub: the file lands by rename, error answers fail, and a
// cancelled download reports nothing.
#include "hub/hubbase.h"
#include "hub/modelhubclient.h"
#include "loopbackhttpserver.h"
#include "whispertest.h"

#include <QDeadlineTimer>

namespace parlendo::test {
namespace {

// Runs downloads against a server inside the test: download() starts one and lets its callbacks
// write into an Outcome, and waitFor() turns the event loop until that Outcome holds a result.
class WhisperDownloadTest : public WhisperTest {
protected:
    void SetUp() override
    {
        WhisperTest::SetUp();
        // A fatal failure in SetUp() keeps the test body from running, so no test starts without
        // its server.
        ASSERT_TRUE(server.isListening());
        // Addresses are built on the main site while no other host is chosen, which brings the
        // service's requests to this server.
        setHubMainSiteBaseURL(server.baseUrl().toString());
    }

    struct Outcome {
        std::vector<double> progress;
        // Empty until the completion callback has run, which tells a caller that heard nothing
        // from one that heard of a failure.
        std::optional<Result<QString>> result;
    };
    // Both callbacks keep a reference to `outcome`, so it has to stay alive for as long as either
    // of them may still run.
    void download(LocalWhisperService &service, const QString &id, Outcome &outcome)
    {
        service.downloadModel(
            id, [&outcome](double fraction) { outcome.progress.push_back(fraction); },
            [&outcome](Result<QString> result) { outcome.result = std::move(result); });
    }
    // Bounded, so a caller that is never answered fails the test instead of hanging it.
    static void waitFor(const Outcome &outcome)
    {
        const QDeadlineTimer deadline(10000);
        // The result is looked at before each round of events, so an answer given inside
        // downloadModel() ends the loop at once.
        while (!outcome.result && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(outcome.result.has_value()) << "no answer";
    }

    // The path the server must answer for a model without an address of its own: "base" gives
    // "/tresholm/whisper.cpp/resolve/main/ggml-base.bin".
    static QString repoPath(const QString &id)
    {
        return QStringLiteral("/tresholm/whisper.cpp/resolve/main/ggml-") + id + QStringLiteral(".bin");
    }

    LoopbackHttpServer server;
};

TEST_F(WhisperDownloadTest, TheModelFileLandsInTheModelsFolderWithProgress)
{
    const QByteArray body(300000, 'w');
    server.serveBytes(repoPath(QStringLiteral("base")), body);
    LocalWhisperService service;
    Outcome outcome;
    download(service, QStringLiteral("base"), outcome);
    // Checked before any event is processed, so the state has to change inside downloadModel()
    // itself.
    EXPECT_TRUE(service.isDownloading());
    waitFor(outcome);

    ASSERT_TRUE(outcome.result->ok()) << outcome.result->error().logText().toStdString();
    EXPECT_EQ(outcome.result->value(), LocalWhisperService::modelPath(QStringLiteral("base")));
    EXPECT_EQ(read(outcome.result->value()), body);
    EXPECT_TRUE(LocalWhisperService::isModelDownloaded(QStringLiteral("base")));
    // The whole folder is compared, so a partial file left beside the model would show up as a
    // second name.
    EXPECT_EQ(filesIn(LocalWhisperService::modelsDirectory()), QStringList{QStringLiteral("ggml-base.bin")});
    ASSERT_FALSE(outcome.progress.empty());
    // Progress is a fraction of the whole, so the last report for the 300000 bytes has to be 1.0.
    EXPECT_DOUBLE_EQ(outcome.progress.back(), 1.0);
    EXPECT_FALSE(service.isDownloading());
}

TEST_F(WhisperDownloadTest, AnErrorAnswerIsAFailureAndKeepsTheModelThere)
{
    // The file stands at the very path the download would write to, so a failure that touched it
    // would change its content.
    write(LocalWhisperService::modelPath(QStringLiteral("small")), "old model");
    // The 404 carries a body of its own. Taking that body for a model would leave "Entry not
    // found" in the file.
    server.serveStatus(repoPath(QStringLiteral("small")), 404, "Entry not found");
    LocalWhisperService service;
    Outcome outcome;
    download(service, QStringLiteral("small"), outcome);
    waitFor(outcome);

    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(read(LocalWhisperService::modelPath(QStringLiteral("small"))), QByteArray("old model"));
    EXPECT_EQ(filesIn(LocalWhisperService::modelsDirectory()), QStringList{QStringLiteral("ggml-small.bin")});
}

TEST_F(WhisperDownloadTest, ACancelledDownloadCallsNeitherCallbackAndLeavesNoFile)
{
    server.serveSlowBody(repoPath(QStringLiteral("medium")), QByteArray(64 * 1024, 'm'), 1024,
                         std::chrono::milliseconds(20));
    server.serveBytes(repoPath(QStringLiteral("tiny")), "tiny model");
    LocalWhisperService service;
    Outcome cancelled;
    download(service, QStringLiteral("medium"), cancelled);
    // No event has been processed since the download began, so the cancellation comes before any
    // answer could be handled.
    service.cancelDownload();
    EXPECT_FALSE(service.isDownloading());

    // A second download run to its end shows the first one's callbacks stayed silent.
    Outcome next;
    download(service, QStringLiteral("tiny"), next);
    waitFor(next);
    EXPECT_TRUE(next.result->ok());
    EXPECT_TRUE(cancelled.progress.empty());
    // Unlike a replaced download, which is answered with kCancelled, a download stopped by
    // cancelDownload() gives its caller no result at all.
    EXPECT_FALSE(cancelled.result.has_value());
    EXPECT_FALSE(LocalWhisperService::isModelDownloaded(QStringLiteral("medium")));
}

// A second download of the model under way joins it; one of another model replaces it, and the
// replaced caller hears so instead of waiting for ever.
TEST_F(WhisperDownloadTest, SecondDownloadOfTheSameModelJoinsTheFirst)
{
    const QByteArray body(64 * 1024, 'm');
    server.serveSlowBody(repoPath(QStringLiteral("medium")), body, 8 * 1024, std::chrono::milliseconds(10));
    server.serveBytes(repoPath(QStringLiteral("tiny")), "tiny model");
    LocalWhisperService service;
    Outcome first;
    Outcome joined;
    download(service, QStringLiteral("medium"), first);
    // The first download cannot have ended yet, because no events ran between the two calls.
    download(service, QStringLiteral("medium"), joined);
    waitFor(first);
    waitFor(joined);
    ASSERT_TRUE(first.result->ok()) << first.result->error().logText().toStdString();
    ASSERT_TRUE(joined.result->ok());
    // Both callers are given a result of their own, and the joined one's path leads to the
    // complete file.
    EXPECT_EQ(read(joined.result->value()), body);
    EXPECT_FALSE(joined.progress.empty());
    // Two callers but one request: joining adds a listener and does not fetch the file again.
    EXPECT_EQ(server.requests(repoPath(QStringLiteral("medium"))).size(), 1);

    Outcome replaced;
    Outcome other;
    // The model is already in the folder from the first half, yet the call starts a download
    // again: it ends as cancelled and not with the path of the file there.
    download(service, QStringLiteral("medium"), replaced);
    download(service, QStringLiteral("tiny"), other);
    waitFor(other);
    waitFor(replaced);
    EXPECT_TRUE(other.result->ok());
    ASSERT_FALSE(replaced.result->ok());
    // The replaced caller gets an error it can tell from a network failure by its code.
    EXPECT_EQ(replaced.result->error().code, HubError::kCancelled);
}

TEST_F(WhisperDownloadTest, AnIdThatWouldLeaveTheModelsFolderIsRefusedAtOnce)
{
    LocalWhisperService service;
    Outcome outcome;
    download(service, QStringLiteral("../../escape"), outcome);
    // There is no waitFor() here: the refusal has to be in `outcome` by the time download()
    // returns.
    ASSERT_TRUE(outcome.result.has_value()) << "answered inside the call";
    EXPECT_EQ(outcome.result->error().code, WhisperServiceError::kCode0);
    EXPECT_EQ(outcome.result->error().message, QStringLiteral("无效的下载地址"));
    // The id is checked before anything is sent, so the server has seen no request for any path.
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
}  // namespace parlendo::test
