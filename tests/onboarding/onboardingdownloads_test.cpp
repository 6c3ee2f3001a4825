// The model step's downloads against a real HTTP server on 127.0.0.1: the SenseVoice card's
// progress and completion, its cancel while "tokens.txt" is under way, failures, and the correction
// model's GGUF download, which selects llama.cpp, also when it ends after the finish.
#include "correction/correctionmodelstorage.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"
#include "onboarding/modeldownloadcard.h"
#include "onboardingtestenv.h"
#include "settings/correctionmodelinfo.h"
#include "sherpamodels.h"
#include "tinymodels.h"

#include <QSignalSpy>
#include <QTest>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

const QString kSenseVoiceRepo =
    QStringLiteral("/morvessa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main");
constexpr int kWaitMs = 10000;

// The rig is declared after the server and so destroyed first: the downloaders are gone before the
// server they talk to.
class OnboardingDownloadsTest : public HubTest {
protected:
    // The order counts: the hub address is set before anything downloads, and the last step before
    // the model is made, so that it opens at the speech model step. A failed assertion here keeps
    // the test body from running.
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(m_server.isListening());
        setHubMainSiteBaseURL(m_server.baseUrl().toString());
        rig.settings.setOnboardingLastStep(OnboardingModel::speechModel);
        rig.makeModel().viewAppeared();
    }
    // Valid only after SetUp, which makes the model.
    OnboardingModel &model() { return *rig.model; }
    QString senseVoiceFile(const QString &name) const
    {
        return QDir(rig.senseVoiceDownloader.modelDirectory()).filePath(name);
    }
    // The argument is only a switch: its text is never served. When it isn't empty, the real
    // tokens go out in pieces of 16 with 50 ms between them, which leaves time to cancel during
    // the transfer.
    void serveSenseVoice(const QByteArray &tokensDelayed = {})
    {
        const Result<SherpaModels> models = generateSherpaModels(path(QStringLiteral("generated")));
        // Leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(models) << qPrintable(models.error().logText());
        const QByteArray tokens = read(models->senseVoiceTokens);
        if (tokensDelayed.isEmpty())
            m_server.serveBytes(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), tokens);
        else
            m_server.serveSlowBody(kSenseVoiceRepo + QStringLiteral("/tokens.txt"), tokens, 16, 50ms);
        const QByteArray modelBytes = read(models->senseVoiceModel);
        // Dividing by 8 and adding 1 gives at most eight pieces and never a piece size of zero:
        // 800 bytes make seven pieces of 101 and a last one of 93. Several pieces are needed for
        // progress to be seen in steps.
        m_server.serveSlowBody(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx"), modelBytes,
                               modelBytes.size() / 8 + 1, 5ms);
    }
    // The GGUF file of the recommended correction model, served at its download address.
    QString serveCorrectionModel(std::chrono::milliseconds chunkDelay = 0ms)
    {
        const Result<QString> file = generateTinyLlama(path(QStringLiteral("llama")));
        // An EXPECT, since a fatal assertion can't be used in a function that returns a value;
        // after a failure the body served is empty.
        EXPECT_TRUE(file) << qPrintable(file.error().logText());
        const QByteArray bytes = read(file.valueOr(QString()));
        // Taken from the model's own download address, so the served path follows the table. Only
        // the path is used; the loopback hub takes the place of the host.
        const QString where = CorrectionModelInfo::find(OnboardingModel::kCorrectionModelId).ggufDownloadURL()->path();
        // At most four pieces, so the delay sets how long the transfer lasts: 1000 bytes go out as
        // three of 251 and one of 247.
        m_server.serveSlowBody(where, bytes, bytes.size() / 4 + 1, chunkDelay);
        return where;
    }

    LoopbackHttpServer m_server;
    OnboardingRig rig;
};

TEST_F(OnboardingDownloadsTest, SenseVoiceDownloadReportsProgressThenEnablesNext)
{
    serveSenseVoice();
    ModelDownloadCard &card = model().senseVoice();
    ASSERT_FALSE(model().nextEnabled());
    QList<double> progress;
    QStringList statuses;
    // Connected before the start so that the first reports aren't missed. A value equal to the
    // last one is dropped: 0, 0, 0.5 is kept as 0, 0.5.
    QObject::connect(&card, &ModelDownloadCard::changed, [&] {
        if (card.isDownloading() && (progress.isEmpty() || progress.last() != card.progress()))
            progress << card.progress();
        if (!card.status().isEmpty() && (statuses.isEmpty() || statuses.last() != card.status()))
            statuses << card.status();
    });
    card.download();
    // Checked before the event loop runs again: the card shows a running download at once, without
    // waiting for the server.
    EXPECT_TRUE(card.isDownloading());
    EXPECT_EQ(card.percentText(), QStringLiteral("0%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.isDownloading(); }, kWaitMs));

    EXPECT_TRUE(card.isReady());
    EXPECT_TRUE(card.errorKey().isEmpty());
    EXPECT_TRUE(model().nextEnabled());
    EXPECT_GE(progress.size(), 3);
    // Progress covers the whole download and may not fall back when the next file begins.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The tokens are fetched before the model file, which the cancel test below relies on.
    EXPECT_EQ(statuses.first(), QStringLiteral("下载 tokens.txt..."));
    EXPECT_TRUE(QFile::exists(senseVoiceFile(QStringLiteral("model.int8.onnx"))));
    // The engine has to find the model where the downloader put it.
    EXPECT_TRUE(rig.senseVoiceEngine.isModelDownloaded());
}

// The cancel used to cover only the model file's transfer: cancelled during "tokens.txt", the
// card reset while the download went on and fetched the model anyway. Now the whole download
// stops, and its late reports, the cancellation included, change nothing.
TEST_F(OnboardingDownloadsTest, SenseVoiceCancelDuringTokensStopsTheWholeDownload)
{
    serveSenseVoice("slow tokens");
    ModelDownloadCard &card = model().senseVoice();
    card.download();
    // Waits until the request has reached the server, so the cancel hits a transfer under way and
    // not one still to begin.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m_server.requests(kSenseVoiceRepo + QStringLiteral("/tokens.txt")).isEmpty(); }, kWaitMs));
    card.cancel();
    // The card resets within the cancel call itself, while the downloader may still be winding
    // down.
    EXPECT_FALSE(card.isDownloading());
    EXPECT_EQ(card.progress(), 0.0);
    EXPECT_TRUE(card.status().isEmpty());

    // Created after the cancel, so the card's own reset isn't counted, only what the stopped
    // download reports later.
    QSignalSpy changes(&card, &ModelDownloadCard::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.senseVoiceDownloader.isDownloading(); }, kWaitMs));
    // Without this, reports still in the queue would escape the count below.
    QCoreApplication::processEvents();  // the cancelled download's reports, posted meanwhile
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(card.errorKey().isEmpty());
    EXPECT_TRUE(m_server.requests(kSenseVoiceRepo + QStringLiteral("/model.int8.onnx")).isEmpty());
    EXPECT_FALSE(QFile::exists(senseVoiceFile(QStringLiteral("model.int8.onnx"))));
    EXPECT_FALSE(card.isReady());

    // A new start runs from the beginning to the end.
    card.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.isDownloading(); }, kWaitMs));
    EXPECT_TRUE(card.isReady());
}

TEST_F(OnboardingDownloadsTest, FailedDownloadKeepsItsErrorUntilTheNextStartAndWritesNoSetting)
{
    ModelDownloadCard &card = model().senseVoice();  // nothing served: 404
    // Taken after SetUp, which itself stores the onboarding step, so only writes made by the
    // downloads can change the total.
    const int writes = rig.defaults.totalWrites();
    card.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.isDownloading(); }, kWaitMs));
    EXPECT_FALSE(card.isReady());
    EXPECT_EQ(card.errorKey(), QStringLiteral("onboarding.model.error.server"));
    EXPECT_FALSE(model().nextEnabled());

    ModelDownloadCard &correction = model().correction();
    correction.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !correction.isDownloading(); }, kWaitMs));
    EXPECT_EQ(correction.errorKey(), QStringLiteral("onboarding.model.error.server"));
    // Covers both failed downloads, the speech model's and the correction model's.
    EXPECT_EQ(rig.defaults.totalWrites(), writes);
    EXPECT_EQ(rig.settings.correctionBackend(), CorrectionBackend::disabled);

    card.download();
    // The old error goes at the start of the new attempt, before its result is known.
    EXPECT_TRUE(card.errorKey().isEmpty());
}

TEST_F(OnboardingDownloadsTest, CorrectionDownloadSelectsLlamaCppAlsoAfterTheFinish)
{
    // A different model is selected first; if the recommended one were already set, the last check
    // would pass without the download having selected anything.
    rig.settings.setCorrectionModelId(QStringLiteral("qwen2.5-3b-q4"));
    serveCorrectionModel(40ms);
    ModelDownloadCard &card = model().correction();
    card.download();
    model().finishOnboarding();  // the view goes; the download does not
    // Starting the download selects nothing; the backend changes only once the model has arrived.
    // The 40 ms delay keeps the transfer going past the finish.
    EXPECT_EQ(rig.settings.correctionBackend(), CorrectionBackend::disabled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.isDownloading(); }, kWaitMs));

    EXPECT_TRUE(card.isReady()) << qPrintable(card.errorKey());
    EXPECT_TRUE(isGGUFModelDownloaded(OnboardingModel::kCorrectionModelId));
    EXPECT_EQ(rig.settings.correctionBackend(), CorrectionBackend::llamaCpp);
    EXPECT_EQ(rig.settings.correctionModelId(), OnboardingModel::kCorrectionModelId);
}

TEST_F(OnboardingDownloadsTest, CancelledCorrectionDownloadLeavesTheSettings)
{
    const QString where = serveCorrectionModel(100ms);
    ModelDownloadCard &card = model().correction();
    card.download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_server.requests(where).isEmpty(); }, kWaitMs));
    card.cancel();
    EXPECT_FALSE(card.isDownloading());
    // Lets reports already posted arrive, so the checks below also cover a late completion.
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.isReady());
    EXPECT_FALSE(isGGUFModelDownloaded(OnboardingModel::kCorrectionModelId));
    EXPECT_EQ(rig.settings.correctionBackend(), CorrectionBackend::disabled);
    // The model id the settings had before the download, which this test never set itself.
    EXPECT_EQ(rig.settings.correctionModelId(), QStringLiteral("qwen2.5-1.5b-q4"));
}

}  // namespace
}  // namespace parlendo::test
