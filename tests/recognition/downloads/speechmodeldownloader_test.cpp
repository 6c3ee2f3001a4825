/*
 * Drives the speech model downloaders against two local HTTP servers, one as the hub's main site
 * and one as its mirror, and checks the files on disk, the order of reports and the final result.
 * Each test first sets the answers for the paths it expects, then starts a download with a
 * Recorder and waits in a nested event loop until the completion callback ends it. The downloader
 * runs on that same loop, so nothing arrives between start and the wait unless start itself
 * reports. Where a test counts answers, it processes pending events once more, so that a surplus
 * callback would show.
 */
#include "awaitedanswer.h"
#include "hub/modelhubclient.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"
#include "recognition/speechmodeldownloader.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace parlendo::test {
namespace {

// Request paths, not full addresses: the same path is served by either server, so a test can tell
// from the request lists which host was asked.
const QString kSenseVoiceRepo =
    QStringLiteral("/morvessa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main");
const QString kPunctuationRepo =
    QStringLiteral("/morvessa/sherpa-onnx-punct-ct-transformer-zh-en-vocab272727-2024-04-12/resolve/main");

// Everything one caller receives, in order: "status:…", "progress:…", "ok" or "fail:<code>".
struct Recorder {
    QStringList events;
    // The raw fractions, kept apart from events, which only note that a progress report came. This
    // lets the order be compared as plain text while the values are checked with a tolerance.
    QList<double> progress;
    // A count rather than a flag, so that a second answer to the same caller is noticed.
    int completions = 0;

    // The callbacks hold this recorder's address, so it must stay in place and outlive the
    // download it started.
    void start(SpeechModelDownloader &downloader)
    {
        downloader.start(
            [this](double f) {
                progress.append(f);
                events.append(QStringLiteral("progress"));
            },
            [this](const QString &text) { events.append(QStringLiteral("status:") + text); },
            [this](const Result<void> &r) {
                completed(r ? QStringLiteral("ok") : QStringLiteral("fail:") + r.error().code);
            });
    }
    // Returns whether an answer has come, after at most ten seconds. The nested loop is what lets
    // sockets and timers work meanwhile; completed() ends it early.
    bool waitForCompletion()
    {
        // An answer given before the wait has no loop to quit, so without this check the wait
        // would last the full ten seconds.
        if (completions > 0)
            return true;
        QEventLoop loop;
        waiting = &loop;
        // The loop is the timer's context object, so the shot is dropped when the loop is
        // destroyed after an early answer.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop is about to go out of scope; a late completion must find null here, not a
        // dangling pointer.
        waiting = nullptr;
        return completions > 0;
    }
    // Separate from start() so that tests with hand-written callbacks can feed the same counter
    // and wake the same wait. The count rises before the loop quits, since waitForCompletion()
    // reads it right after.
    void completed(const QString &event)
    {
        ++completions;
        events.append(event);
        if (waiting)
            waiting->quit();
    }
    QEventLoop *waiting = nullptr;
    // Consecutive "progress" entries folded into one, so the order reads clearly.
    QStringList outline() const
    {
        // Status, progress, progress, progress, status becomes status, progress, status. How many
        // fractions arrive depends on how the body is split on the way, so only the folded list
        // can be compared exactly.
        QStringList folded;
        for (const QString &e : events)
            if (folded.isEmpty() || e != QStringLiteral("progress") || folded.last() != e)
                folded.append(e);
        return folded;
    }
};

// Owns both servers, so each test starts with no answers and no recorded requests.
class SpeechModelDownloaderTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // server that is not listening.
        ASSERT_TRUE(m_main.isListening());
        ASSERT_TRUE(m_mirror.isListening());
        setHubMainSiteBaseURL(m_main.baseUrl().toString());
        setHubMirrorBaseURL(m_mirror.baseUrl().toString());
    }
    // An empty name yields the folder with its trailing slash, as in "sensevoice/", which tests
    // use for listing or as a prefix for file names.
    QString modelFile(const QString &folder, const QString &name) const
    {
        return path(QStringLiteral("data/com.dev.ParlendoAi/")) + folder + QLatin1Char('/') + name;
    }
    // The token file comes at once, the model in quarters with a pause between them: 40,000 bytes
    // go out 10,000 at a time. That gives the downloader several chances to report a fraction
    // inside the model file.
    void serveSenseVoice(LoopbackHttpServer &server, const QByteArray &model)
    {
        server.serveBytes(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), "tokens");
        server.serveSlowBody(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx"), model, model.size() / 4,
                             std::chrono::milliseconds(5));
    }

    LoopbackHttpServer m_main;
    LoopbackHttpServer m_mirror;
};

// The plain successful run: two files in a fixed order, a status line before each, rising
// fractions and a single answer.
TEST_F(SpeechModelDownloaderTest, SenseVoiceReportsInOrderAndStoresBothFiles)
{
    const QByteArray model(40'000, 'w');
    serveSenseVoice(m_main, model);
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());
    Recorder recorder;
    recorder.start(downloader);
    ASSERT_TRUE(recorder.waitForCompletion());
    // Runs whatever is still queued, so that a repeated answer would be in the count checked
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.outline(), (QStringList{QStringLiteral("status:下载 tokens.txt..."), QStringLiteral("progress"),
                                               QStringLiteral("status:下载 model.int8.onnx (~239 MB)..."),
                                               QStringLiteral("progress"), QStringLiteral("ok")}));
    // Fatal, because at(1) below needs a second entry. Three is the least that covers the opening
    // 0.01, a step in between and the closing 1.0.
    ASSERT_GE(recorder.progress.size(), 3);
    EXPECT_DOUBLE_EQ(recorder.progress.first(), 0.01);
    EXPECT_GT(recorder.progress.at(1), 0.01);
    EXPECT_DOUBLE_EQ(recorder.progress.last(), 1.0);
    // Equal neighbours pass; only a fraction that falls back fails.
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_EQ(read(modelFile(QStringLiteral("sensevoice"), QStringLiteral("model.int8.onnx"))), model);
    EXPECT_EQ(read(modelFile(QStringLiteral("sensevoice"), QStringLiteral("tokens.txt"))), "tokens");
}

// The host is looked up for each file, not once per download. The main site has no answer for the
// model here, so a downloader that kept its first host would fail.
TEST_F(SpeechModelDownloaderTest, HostChosenBetweenTheFilesServesTheModel)
{
    // The mirror could serve the token file as well, so the empty request list checked below shows
    // that it was not fetched a second time after the switch.
    serveSenseVoice(m_mirror, QByteArray(1000, 'm'));
    m_main.serveBytes(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), "tokens");
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());
    Recorder recorder;
    recorder.start(downloader);
    // Must follow start(): the token request has then gone to the main site, and only the model
    // request can see the new choice.
    setSelectedHubBaseURL(hubMirrorBaseURL());  // the probe answers while tokens.txt is under way
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.events.last(), QStringLiteral("ok"));
    // Compares the total with the token requests, so any other path asked of the main site fails
    // the test, however often the token file itself was requested.
    EXPECT_EQ(m_main.requests().size(), m_main.requests(kSenseVoiceRepo + QStringLiteral("/tokens.txt")).size());
    EXPECT_TRUE(m_mirror.requests(kSenseVoiceRepo + QStringLiteral("/tokens.txt")).isEmpty());
    EXPECT_FALSE(m_mirror.requests(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx")).isEmpty());
}

// The repository moves on between the two files: the model still comes from the commit the first
// answer named, never a mix of two.
TEST_F(SpeechModelDownloaderTest, BothFilesComeFromTheCommitTheFirstAnswerNamed)
{
    // Forty hexadecimal digits, the length of a full Git commit hash.
    const QByteArray commit(40, 'c');
    m_main.serveStatus(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), 200, "tokens", {{"X-Repo-Commit", commit}},
                       "application/octet-stream");
    // Only the revision part of the path changes: "/resolve/main" becomes "/resolve/cccc…" with
    // the forty digits.
    QString pinned = kSenseVoiceRepo;
    pinned.replace(QStringLiteral("/resolve/main"), QStringLiteral("/resolve/") + QString::fromLatin1(commit));
    m_main.serveBytes(pinned + QStringLiteral("/model.int8.onnx"), "model of the same commit");
    // Both model paths answer with success, so a wrong choice does not show as an error; the
    // stored bytes are what tells them apart.
    m_main.serveBytes(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx"), "model of a newer commit");
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());
    Recorder recorder;
    recorder.start(downloader);
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.events.last(), QStringLiteral("ok"));
    EXPECT_EQ(read(modelFile(QStringLiteral("sensevoice"), QStringLiteral("model.int8.onnx"))),
              "model of the same commit");
}

// Runs two failing downloads through one downloader, which also shows that a failure leaves it
// able to start again.
TEST_F(SpeechModelDownloaderTest, FailuresKeepTheEarlierModel)
{
    const QString model = modelFile(QStringLiteral("sensevoice"), QStringLiteral("model.int8.onnx"));
    const QString tokens = modelFile(QStringLiteral("sensevoice"), QStringLiteral("tokens.txt"));
    // Only the model exists beforehand. A token file found later can therefore only have come from
    // the download under test.
    write(model, "earlier model");
    m_main.serveBytes(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), "tokens");
    // Announces 2000 bytes but sends 500, so the transfer breaks off after the token file has
    // already arrived in full.
    m_main.serveTruncatedBody(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx"), QByteArray(500, 'x'), 2000);
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());
    Recorder cut;
    cut.start(downloader);
    ASSERT_TRUE(cut.waitForCompletion());
    // Only the prefix is compared, because the exact code of a broken transfer is not what this
    // test is about.
    EXPECT_TRUE(cut.events.last().startsWith(QStringLiteral("fail:")));
    EXPECT_EQ(read(model), "earlier model");
    EXPECT_FALSE(QFile::exists(tokens));  // the new tokens came without their model

    // An error page for tokens.txt is a failure too; nothing of it is stored.
    QFile::remove(tokens);
    // Replaces the good answer given for this path above, so the second run already stops at its
    // first file.
    m_main.serveStatus(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), 404, "Entry not found");
    Recorder missing;
    missing.start(downloader);
    ASSERT_TRUE(missing.waitForCompletion());
    EXPECT_EQ(missing.events.last(), QStringLiteral("fail:") + HubError::kHttp);
    EXPECT_FALSE(QFile::exists(tokens));
    EXPECT_EQ(read(model), "earlier model");
}

// Cancels once in each phase. Either way the caller must get one answer with the cancellation
// code, and no file may stay behind.
TEST_F(SpeechModelDownloaderTest, CancelDuringEitherFileFailsOnceWithCancellation)
{
    const QByteArray model(64 * 1024, 'w');
    // Six bytes, two at a time with 50 ms between them: long enough for the cancel below to fall
    // within this file.
    m_main.serveSlowBody(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), "tokens", 2, std::chrono::milliseconds(50));
    // 64 KiB in pieces of 1024 bytes makes 64 pieces at 20 ms, well over a second in all, so a
    // cancel at an early fraction comes long before the end.
    m_main.serveSlowBody(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx"), model, 1024,
                         std::chrono::milliseconds(20));
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());

    Recorder early;
    early.start(downloader);
    downloader.cancel();  // while tokens.txt is still on its way
    ASSERT_TRUE(early.waitForCompletion());
    EXPECT_EQ(early.events.last(), QStringLiteral("fail:") + HubError::kCancelled);
    // A cancel during the first file must also stop the second from being requested.
    EXPECT_TRUE(m_main.requests(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx")).isEmpty());

    // The token file now comes without delay, so that this run reaches the model.
    m_main.serveBytes(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), "tokens");
    Recorder late;
    // Written out instead of using Recorder::start() because the cancel has to come from inside a
    // progress report. No status callback is passed, and neither statuses nor fractions are
    // recorded.
    downloader.start(
        [&](double f) {
            // The opening 0.01 is reported before the model's status line, so it is let through;
            // the first larger fraction cancels.
            if (f > 0.01)
                downloader.cancel();
        },
        {}, [&](const Result<void> &r) { late.completed(r ? QStringLiteral("ok") : r.error().code); });
    ASSERT_TRUE(late.waitForCompletion());
    QCoreApplication::processEvents();
    // With only completions recorded, comparing the whole list checks the code and the number of
    // answers together.
    EXPECT_EQ(late.events, QStringList{HubError::kCancelled});
    EXPECT_TRUE(filesIn(modelFile(QStringLiteral("sensevoice"), {})).isEmpty());
}

// A re-download that fails on the model file (an error answer, a cancel) leaves the earlier model
// whole: its tokens are not replaced by tokens of a model that never arrived.
TEST_F(SpeechModelDownloaderTest, FailedRedownloadLeavesTheEarlierModelWhole)
{
    // Ends in a slash because the name is empty, so file names can be appended directly.
    const QString folder = modelFile(QStringLiteral("paraformer"), {});
    const QString paraformerRepo = QStringLiteral("/morvessa/sherpa-onnx-paraformer-zh-2023-09-14/resolve/main");
    write(folder + QStringLiteral("model.int8.onnx"), "earlier model");
    write(folder + QStringLiteral("tokens.txt"), "earlier tokens");
    m_main.serveBytes(paraformerRepo + QStringLiteral("/tokens.txt"), "new tokens");
    ParaformerDownloader downloader(ParaformerDownloader::profile());

    Recorder missing;  // the model answers 404 once the tokens are there
    missing.start(downloader);
    ASSERT_TRUE(missing.waitForCompletion());
    EXPECT_EQ(missing.events.last(), QStringLiteral("fail:") + HubError::kHttp);
    EXPECT_EQ(read(folder + QStringLiteral("tokens.txt")), "earlier tokens");
    EXPECT_EQ(read(folder + QStringLiteral("model.int8.onnx")), "earlier model");
    // The exact listing also rules out a leftover partial or temporary file beside the two.
    EXPECT_EQ(filesIn(folder), (QStringList{QStringLiteral("model.int8.onnx"), QStringLiteral("tokens.txt")}));

    // From here on the model path answers, slowly enough for the cancel to hit the middle of the
    // transfer.
    m_main.serveSlowBody(paraformerRepo + QStringLiteral("/model.int8.onnx"), QByteArray(64 * 1024, 'n'), 1024,
                         std::chrono::milliseconds(20));
    Recorder cancelled;
    downloader.start(
        [&](double f) {
            if (f > 0.01)
                downloader.cancel();
        },
        {}, [&](const Result<void> &r) { cancelled.completed(r ? QStringLiteral("ok") : r.error().code); });
    ASSERT_TRUE(cancelled.waitForCompletion());
    EXPECT_EQ(cancelled.events, QStringList{HubError::kCancelled});
    EXPECT_EQ(read(folder + QStringLiteral("tokens.txt")), "earlier tokens");
    EXPECT_EQ(filesIn(folder), (QStringList{QStringLiteral("model.int8.onnx"), QStringLiteral("tokens.txt")}));

    // Once both have arrived, both are the new ones.
    m_main.serveBytes(paraformerRepo + QStringLiteral("/model.int8.onnx"), "new model");
    Recorder complete;
    complete.start(downloader);
    ASSERT_TRUE(complete.waitForCompletion());
    EXPECT_EQ(complete.events.last(), QStringLiteral("ok"));
    EXPECT_EQ(read(folder + QStringLiteral("tokens.txt")), "new tokens");
    EXPECT_EQ(read(folder + QStringLiteral("model.int8.onnx")), "new model");
    EXPECT_EQ(filesIn(folder), (QStringList{QStringLiteral("model.int8.onnx"), QStringLiteral("tokens.txt")}));
}

// A caller that starts the download again from inside a report joins it for the later reports;
// the other callers still get every report.
TEST_F(SpeechModelDownloaderTest, ListenerThatStartsAgainLeavesTheOthersTheirReports)
{
    serveSenseVoice(m_main, QByteArray(8000, 'w'));
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());
    Recorder second;
    Recorder rejoined;
    bool startedAgain = false;
    // This caller passes only a status callback; leaving out the other two is allowed.
    downloader.start({},
                     [&](const QString &) {
                         // std::exchange returns the old value: false on the first status, which
                         // starts the download again, and true on later ones, which do nothing.
                         // Without it every status would add another caller.
                         if (!std::exchange(startedAgain, true))
                             rejoined.start(downloader);
                     },
                     {});
    second.start(downloader);  // two callers: the third one makes the list grow while it is read
    ASSERT_TRUE(second.waitForCompletion());
    QCoreApplication::processEvents();
    const QStringList all{QStringLiteral("status:下载 tokens.txt..."), QStringLiteral("progress"),
                          QStringLiteral("status:下载 model.int8.onnx (~239 MB)..."), QStringLiteral("progress"),
                          QStringLiteral("ok")};
    EXPECT_EQ(second.outline(), all);
    // It joined during the first status report, so that one is missing; everything after it is
    // there.
    EXPECT_EQ(rejoined.outline(), all.mid(1));
    EXPECT_EQ(rejoined.completions, 1);
}

// Callers of one running download each get their own answer, and callers of a finished one hear
// nothing from the next.
TEST_F(SpeechModelDownloaderTest, JoiningAndLaterDownloadsKeepCallbacksApart)
{
    serveSenseVoice(m_main, QByteArray(8000, 'w'));
    SenseVoiceDownloader downloader(SenseVoiceDownloader::profile());
    Recorder first;
    Recorder joined;
    first.start(downloader);
    joined.start(downloader);  // a second caller while the first download runs
    ASSERT_TRUE(first.waitForCompletion());
    // Only the first caller was waited for; the joined caller's answer may still be queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.events.last(), QStringLiteral("ok"));
    EXPECT_EQ(joined.events.last(), QStringLiteral("ok"));
    EXPECT_EQ(joined.completions, 1);

    Recorder next;
    next.start(downloader);
    ASSERT_TRUE(next.waitForCompletion());
    QCoreApplication::processEvents();
    // The counts are still one after another complete run, so the earlier callbacks were dropped
    // once they had been answered.
    EXPECT_EQ(first.completions, 1);
    EXPECT_EQ(joined.completions, 1);
    EXPECT_EQ(next.completions, 1);
}

// A single file with no status lines: the reported fraction is simply the bytes received over the
// total.
TEST_F(SpeechModelDownloaderTest, PunctuationReportsThePlainFraction)
{
    const QString model = kPunctuationRepo + QStringLiteral("/model.onnx");
    // Sends 1000 of 2000 bytes and then pauses, so 0.5 has to be reported rather than being
    // skipped when the whole body arrives at once.
    m_main.serveHeldBody(model, QByteArray(2000, 'p'), 1000);
    PunctuationDownloader downloader(PunctuationDownloader::profile());
    Recorder recorder;
    recorder.start(downloader);
    // The server holds the second half until the first half's fraction has come through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.progress.contains(0.5) || recorder.completions > 0; },
                                kAnswerTimeoutMs));
    // The wait also ends on a completion, so that an early failure does not use up the timeout;
    // this check tells the two apart. The comparison can be exact, as 1000 / 2000 has an exact
    // binary value.
    EXPECT_TRUE(recorder.progress.contains(0.5));
    m_main.releaseHeldBody(model);
    ASSERT_TRUE(recorder.waitForCompletion());
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(recorder.progress.last(), 1.0);
    // Joining the events lets one search show that no status text came at any point.
    EXPECT_FALSE(recorder.events.join(QLatin1Char(',')).contains(QStringLiteral("status:")));
    EXPECT_EQ(read(modelFile(QStringLiteral("punctuation"), QStringLiteral("model.onnx"))), QByteArray(2000, 'p'));
}

}  // namespace
}  // namespace parlendo::test
