// The models page's downloads against a loopback hub: cancel and restart, a page opened while a
// download runs, a punctuation download that outlives its page, deletions, a failed GGUF download.
#include "correction/correctionmodelstorage.h"
#include "modelmanagertestenv.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <chrono>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

// Path prefix on the loopback hub. Tests append a file name to it, and the same string serves the
// body and later counts the requests for it.
const QString kSenseVoiceRepo =
    QStringLiteral("/morvessa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main");
const QString kPunctuationRepo =
    QStringLiteral("/morvessa/sherpa-onnx-punct-ct-transformer-zh-en-vocab272727-2024-04-12/resolve/main");

// Decodes the literal as UTF-8, which the Chinese log text searched for below depends on.
const QString S(const char *text) { return QString::fromUtf8(text); }

// The pages these tests make come and go, while the download groups and downloaders belong to rig.
// That is why a test can close a page in mid-download and still follow the run through
// rig->downloads.
class ModelManagerDownloadsTest : public ModelManagerTest {
protected:
    // A model file that takes a while to arrive, so a test can act while it runs.
    void serveSenseVoiceSlowly()
    {
        // The small file is served whole, so the time in which a test can cancel, reopen or join
        // comes from the model body alone.
        hub.serveBytes(kSenseVoiceRepo + S("/tokens.txt"), "tokens");
        hub.serveSlowBody(kSenseVoiceRepo + S("/model.int8.onnx"), QByteArray(60'000, 'm'), 2'000, 10ms);
    }
    // Runs queued reports (a cancelled download's late completion among them).
    static void drainEvents()
    {
        // Several passes, because handling one queued report may post another. processEvents does
        // not wait for new events, so a slow download is still running when this returns.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Start, cancel and restart follow each other without a turn of the event loop, so the first run's
// completion can only arrive once the second run has begun. It must neither end the second run nor
// leave a failure on it.
TEST_F(ModelManagerDownloadsTest, LateReportsOfACancelledStartLeaveTheNewDownloadRunning)
{
    serveSenseVoiceSlowly();
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.senseVoice();
    page->downloadModel(S("senseVoice"));
    page->cancelDownload(S("senseVoice"));
    page->downloadModel(S("senseVoice"));  // at once: the cancelled run has not reported yet
    drainEvents();
    // This would be false here if the cancelled run's completion were taken for the new run's.
    EXPECT_TRUE(group.isDownloading());
    EXPECT_TRUE(group.failureKey().isEmpty());
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_TRUE(group.failureKey().isEmpty());
    EXPECT_TRUE(page->senseVoicePresent());
}

// The group must be idle as soon as the cancel returns, before any event has run. The downloader
// itself is checked only after its queued reports have been handled, as is the failure key that
// such a report could have set.
TEST_F(ModelManagerDownloadsTest, ACancelAloneLeavesNoFailureText)
{
    serveSenseVoiceSlowly();
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.senseVoice();
    page->downloadModel(S("senseVoice"));
    page->cancelDownload(S("senseVoice"));
    EXPECT_FALSE(group.isDownloading());
    drainEvents();
    EXPECT_FALSE(rig->senseVoiceDownloader.isDownloading());
    EXPECT_TRUE(group.failureKey().isEmpty());
    EXPECT_EQ(group.percent(), 0);
}

// The group keeps a localization key rather than a finished text. It stays after the run has
// ended, and the next start clears it at once, before any reply from the hub can arrive.
TEST_F(ModelManagerDownloadsTest, AFailedEngineDownloadShowsItsTextUntilTheNextStart)
{
    hub.serveStatus(kSenseVoiceRepo + S("/tokens.txt"), 500);
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.senseVoice();
    page->downloadModel(S("senseVoice"));
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_EQ(group.failureKey(), S("onboarding.model.error.server"));
    page->downloadModel(S("senseVoice"));
    EXPECT_TRUE(group.failureKey().isEmpty());
    // Stops the second run, so that it does not go on past the end of the test.
    page->cancelDownload(S("senseVoice"));
}

TEST_F(ModelManagerDownloadsTest, AReopenedPageShowsTheRunningDownloadAndOffersNoSecondStart)
{
    serveSenseVoiceSlowly();
    auto page = rig->makePage();
    page->downloadModel(S("senseVoice"));
    // Destroys the page but not the group, which rig holds. The next page has to pick up the
    // running state from there.
    page.reset();  // the user leaves the page
    page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.senseVoice();
    EXPECT_TRUE(group.isDownloading());
    // Asked for while a run is going on, this must not fetch again. The single model request
    // counted below proves it.
    page->downloadModel(S("senseVoice"));
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_EQ(hub.requests(kSenseVoiceRepo + S("/model.int8.onnx")).size(), 1);
    EXPECT_TRUE(page->senseVoicePresent());
}

// Here the downloader is started directly and no page is involved, so the group has to learn of
// the run from the downloader. The page is made only afterwards.
TEST_F(ModelManagerDownloadsTest, ADownloadTheSessionStartedShowsOnTheNewPage)
{
    serveSenseVoiceSlowly();
    // What the session's model-missing alert does: start the download itself, then open the page.
    bool sessionDone = false;
    // The callback writes to a local variable by reference, so the test must wait for the run to
    // end before it returns.
    rig->senseVoiceDownloader.start({}, {}, [&](const Result<void> &result) { sessionDone = result.ok(); });
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.senseVoice();
    EXPECT_TRUE(group.isDownloading());
    // The spy is made after the group already reads as downloading. More than one signal therefore
    // means that the group changed during the run and not just once at its end.
    QSignalSpy progress(&group, &ModelDownloadGroup::changed);
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_GT(progress.size(), 1);
    EXPECT_TRUE(sessionDone);
    EXPECT_TRUE(page->senseVoicePresent());
    EXPECT_EQ(hub.requests(kSenseVoiceRepo + S("/model.int8.onnx")).size(), 1);
}

// The page is already open when the session's alert starts the download: the page shows it at
// once, and its own start joins it instead of fetching the model a second time.
TEST_F(ModelManagerDownloadsTest, ADownloadTheSessionStartsShowsOnTheOpenPageAndIsTheOnlyOne)
{
    serveSenseVoiceSlowly();
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.senseVoice();
    bool sessionDone = false;
    rig->senseVoiceDownloader.start({}, {}, [&](const Result<void> &result) { sessionDone = result.ok(); });
    // No event has run since the start, so the group must have been told within the start call
    // itself.
    EXPECT_TRUE(group.isDownloading());
    page->downloadModel(S("senseVoice"));
    QSignalSpy progress(&group, &ModelDownloadGroup::changed);
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_GT(progress.size(), 1);
    // The session's own callback still gets its result, although the page asked for the same model
    // after it.
    EXPECT_TRUE(sessionDone);
    EXPECT_TRUE(group.failureKey().isEmpty());
    EXPECT_TRUE(page->senseVoicePresent());
    EXPECT_EQ(hub.requests(kSenseVoiceRepo + S("/model.int8.onnx")).size(), 1);
}

// The switch is turned on when the download ends, by something that outlives the page. Were it the
// page's task, closing the page would leave punctuation off.
TEST_F(ModelManagerDownloadsTest, APunctuationDownloadThatEndsAfterThePageClosedSwitchesPunctuationOn)
{
    hub.serveSlowBody(kPunctuationRepo + S("/model.onnx"), QByteArray(20'000, 'p'), 2'000, 5ms);
    auto page = rig->makePage();
    page->downloadModel(S("punctuation"));
    page.reset();
    // Makes sure the setting is still off after the page has closed, so that finding it on later
    // can be put down to the finished download.
    ASSERT_FALSE(rig->settings.punctuationEnabled());
    ASSERT_TRUE(waitUntilIdle(rig->downloads.punctuation()));
    EXPECT_TRUE(rig->settings.punctuationEnabled());
    EXPECT_TRUE(rig->makePage()->punctuationPresent());
}

// For punctuation, a cancel is reported in two different ways: exactly one failure line is
// printed, while the group's failure key stays empty so that the page shows no error. The setting
// must stay off as well.
TEST_F(ModelManagerDownloadsTest, ACancelledPunctuationDownloadStillPrintsItsFailureLine)
{
    hub.serveSlowBody(kPunctuationRepo + S("/model.onnx"), QByteArray(20'000, 'p'), 1'000, 10ms);
    const auto page = rig->makePage();
    page->downloadModel(S("punctuation"));
    page->cancelDownload(S("punctuation"));
    drainEvents();
    EXPECT_EQ(lines.filter(S("[Punctuation] 下载失败：")).size(), 1);
    EXPECT_TRUE(rig->downloads.punctuation().failureKey().isEmpty());
    EXPECT_FALSE(rig->settings.punctuationEnabled());
}

TEST_F(ModelManagerDownloadsTest, DeletingQwen3ASRDuringItsDownloadLeavesNoFolder)
{
    // The folder is named after the repository with '_' in place of '/', so a folder called
    // owner_model gives the hub path /owner/model.
    const QString repo = S("/") + QFileInfo(Qwen3ASRService::defaultModelFolder()).fileName().replace('_', '/');
    QByteArray siblings;
    for (const QString &name : Qwen3ASRService::modelFiles()) {
        // Builds the hub's file listing by hand. The comma goes before every entry but the first,
        // so two names give {"rfilename":"a"},{"rfilename":"b"}.
        siblings += (siblings.isEmpty() ? "" : ",") + QByteArray("{\"rfilename\":\"") + name.toUtf8() + "\"}";
        // The first file comes at once and the others slowly. Progress thus rises above zero while
        // the download still has work left, which is the moment this test needs.
        if (name == Qwen3ASRService::modelFiles().first())
            hub.serveBytes(repo + S("/resolve/main/") + name, "conv");
        else
            hub.serveSlowBody(repo + S("/resolve/main/") + name, QByteArray(40'000, 'q'), 1'000, 10ms);
    }
    hub.serveBytes(S("/api/models") + repo, "{\"siblings\":[" + siblings + "]}");
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.qwen3ASR();
    page->downloadModel(S("qwen3ASR"));
    QSignalSpy changed(&group, &ModelDownloadGroup::changed);
    // The state is tested before each wait, so a change that has already happened cannot leave the
    // loop waiting. If no signal comes within ten seconds, the test ends.
    while (group.progress() <= 0)  // one file is in the folder
        ASSERT_TRUE(changed.wait(10000));
    // Without a folder at this point, its absence after the deletion would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(Qwen3ASRService::defaultModelFolder()));
    page->deleteModel(S("qwen3ASR"));
    // Late reports of the stopped download run before the folder is checked, so one that wrote the
    // folder again would be noticed.
    drainEvents();
    EXPECT_FALSE(QFileInfo::exists(Qwen3ASRService::defaultModelFolder()));
    EXPECT_FALSE(rig->qwen3ASR.isDownloading());
    EXPECT_FALSE(group.isDownloading());
    EXPECT_TRUE(group.failureKey().isEmpty());
    EXPECT_FALSE(page->qwen3ASRPresent());
}

// One model id can be stored in two formats: a single .gguf file, or a folder with the prefix mlx-
// that holds config.json. With llama.cpp chosen, deleting the id must leave the MLX folder alone
// and keep the id chosen.
TEST_F(ModelManagerDownloadsTest, ADeleteRemovesOnlyTheChosenBackEndsFormat)
{
    const QString id = S("qwen2.5-0.5b-q4");
    touch(S("correction-models/") + id + S(".gguf"));
    touch(S("correction-models/mlx-") + id + S("/config.json"));
    rig->settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    rig->settings.setCorrectionModelId(id);
    // The second argument says that the MLX runtime is there. Without it the page would refuse the
    // switch to appleMlx further down.
    const auto page = rig->makePage(false, true);
    page->deleteCorrectionModel(id);
    EXPECT_FALSE(isGGUFModelDownloaded(id));
    EXPECT_TRUE(isMLXModelDownloaded(id));
    EXPECT_EQ(page->correctionModelId(), id);
    page->selectCorrectionBackend(S("appleMlx"));
    // Stays empty if no row has the id. "present" then reads as false and the last check fails.
    QVariantMap row;
    for (const QVariant &r : page->correctionRows()) {
        if (r.toMap().value(S("id")) == id)
            row = r.toMap();
    }
    EXPECT_TRUE(row.value(S("present")).toBool());
}

// No body is served for this model, so the hub answers with an error. Neither a part of a file nor
// the error's own body may be left in the models folder, where it could pass for a model.
TEST_F(ModelManagerDownloadsTest, AGGUF404LeavesNoFileAndOffersDownloadAgain)
{
    const QString id = S("qwen2.5-0.5b-q4");
    rig->settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    rig->settings.setCorrectionModelId(id);
    const auto page = rig->makePage();
    page->downloadCorrectionModel(id);
    ModelDownloadGroup &group = rig->downloads.correction();
    ASSERT_TRUE(group.isDownloading());
    // Reads the rows afresh on each call, since the cell changes as the download ends. A missing
    // row gives an empty string, which matches neither expected action.
    const auto action = [&] {
        for (const QVariant &r : page->correctionRows()) {
            if (r.toMap().value(S("id")) == id)
                return r.toMap().value(S("action")).toString();
        }
        return QString();
    };
    EXPECT_EQ(action(), S("none"));
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_FALSE(isGGUFModelDownloaded(id));
    EXPECT_EQ(QDir(correctionModelsDirectory()).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(action(), S("download"));
}

// Onboarding fetches the chosen correction model while the models page is open: the page shows it
// and joins it rather than fetching the file again.
TEST_F(ModelManagerDownloadsTest, ACorrectionDownloadOnboardingStartsShowsOnTheOpenPage)
{
    const QString id = S("qwen2.5-0.5b-q4");
    const CorrectionModelInfo model = CorrectionModelInfo::find(id);
    // Must hold before the next line dereferences the optional URL. Only its path is used, both to
    // serve the file and to count the requests for it.
    ASSERT_TRUE(model.ggufDownloadURL().has_value());
    const QString file = model.ggufDownloadURL()->path();
    // The body starts with the four magic bytes of the GGUF format, as a real model file does, and
    // is 40,004 bytes long in all.
    hub.serveSlowBody(file, "GGUF" + QByteArray(40'000, 'g'), 2'000, 10ms);
    rig->settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.correction();
    bool onboardingDone = false;
    rig->gguf.start(model, {}, [&](const Result<QString> &stored) { onboardingDone = stored.ok(); });
    EXPECT_TRUE(group.isDownloading());
    // This test never sets the chosen model id in the settings, so the group's id has to come from
    // the download that was started.
    EXPECT_EQ(group.modelId(), id);
    page->downloadCorrectionModel(id);
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_TRUE(onboardingDone);
    EXPECT_TRUE(group.failureKey().isEmpty());
    EXPECT_TRUE(isGGUFModelDownloaded(id));
    EXPECT_EQ(hub.requests(file).size(), 1);
}

// The same race as for SenseVoice, on the Whisper calls, which take no id: the model comes from
// the settings, and "tiny" stands for ggml-tiny.bin.
TEST_F(ModelManagerDownloadsTest, AWhisperCancelThenRestartKeepsTheNewDownload)
{
    const QString file = S("/tresholm/whisper.cpp/resolve/main/ggml-tiny.bin");
    hub.serveSlowBody(file, QByteArray(40'000, 'w'), 2'000, 10ms);
    rig->settings.setLocalWhisperModel(S("tiny"));
    const auto page = rig->makePage();
    ModelDownloadGroup &group = rig->downloads.whisper();
    page->downloadWhisperModel();
    page->cancelWhisperDownload();
    page->downloadWhisperModel();
    drainEvents();
    EXPECT_TRUE(group.isDownloading());
    ASSERT_TRUE(waitUntilIdle(group));
    EXPECT_TRUE(page->whisperModelDownloaded());
}

}  // namespace
}  // namespace parlendo::test
