/*
 * Runs StorageJob on real files under temporary homes and checks what it measures, what it deletes
 * and in which order its side steps run. A test first builds a StorageEnv, since that redirects
 * the XDG homes, then writes files, and then starts the job through clearAndWait or
 * measureAndWait, which run the event loop until the job's finish signal. StorageEnv logs the
 * unload and each write of the correction backend in env.calls, so a test can compare the exact
 * sequence. One test replaces the measuring step with its own function to control which of two
 * runs ends first.
 */
#include "recognition/qwen3asrservice.h"
#include "settings/labmodelentry.h"
#include "storagetestenv.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace parlendo::test {
namespace {

// Every model folder with a few small files, and a folder outside the app's that links point to.
struct Fixture {
    // Takes the env only to force the order: the XDG homes must already point at the temporary
    // folder when fromOwners() is asked for the paths.
    explicit Fixture(const StorageEnv &env)
        : folders(StorageFolders::fromOwners()),
          outside(env.homes.path(QStringLiteral("outside")))
    {
        writeFile(outside + QStringLiteral("/keep.txt"), 700);
        // Only the 3000 and 1000 byte files count, which gives the 4 KB expected below; with the
        // hidden 5000 bytes it would be 9 KB.
        writeFile(folders.whisper + QStringLiteral("/ggml-tiny.bin"), 3000);
        writeFile(folders.whisper + QStringLiteral("/.partial"), 5000);
        writeFile(folders.whisper + QStringLiteral("/lab/ggml-lab.bin"), 1000);
        // A clear has to remove this link itself without following it, or keep.txt would go too.
        QFile::link(outside, folders.whisper + QStringLiteral("/linked"));
        writeFile(folders.senseVoice + QStringLiteral("/model.int8.onnx"), 2000);
        writeFile(folders.senseVoice + QStringLiteral("/tokens.txt"), 1000);
        writeFile(folders.senseVoice + QStringLiteral("/notes.txt"), 1000);
        // Entering this hidden folder would turn the expected 4 KB (2000 + 1000 + 1000) into 13
        // KB.
        writeFile(folders.senseVoice + QStringLiteral("/.cache/blob"), 9000);
        writeFile(folders.paraformer + QStringLiteral("/model.int8.onnx"), 2000);
        writeFile(folders.paraformer + QStringLiteral("/tokens.txt"), 1000);
        writeFile(folders.paraformer + QStringLiteral("/readme.md"), 1000);
        writeFile(folders.punctuation + QStringLiteral("/model.onnx"), 4000);
        writeFile(folders.punctuation + QStringLiteral("/tokens.json"), 1000);
        QFile::link(outside + QStringLiteral("/keep.txt"), folders.punctuation + QStringLiteral("/linked.txt"));
    }
    // Hidden and system entries are included so that a leftover dot file or dangling link shows
    // up. QDir sorts by name by default, so expected lists must be in that order.
    QStringList entries(CacheCategory category) const
    {
        return QDir(folders.folder(category))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    StorageFolders folders;
    QString outside;
};

// Clears the categories and returns those that failed. The list starts non-empty so that a
// caller's isEmpty() check cannot pass when no answer came. The spy is set up before clear() so
// that it also catches a finish signalled during the call.
QList<CacheCategory> clearAndWait(StorageEnv &env, std::set<CacheCategory> categories)
{
    QSignalSpy finished(&env.job, &StorageJob::clearFinished);
    QList<CacheCategory> failed{CacheCategory::usageMetrics};  // overwritten by the answer
    int answers = 0;
    QObject receiver;
    env.job.clear(categories, &receiver, [&](const QList<CacheCategory> &f) {
        failed = f;
        ++answers;
    });
    // wait() only reacts to a new signal, so after a clear that had already finished it would run
    // into its five-second limit.
    if (finished.isEmpty()) {
        EXPECT_TRUE(finished.wait(5000));
    }
    EXPECT_EQ(answers, 1);
    return failed;
}

// Unlike clearAndWait, this relies on the measurement finishing after measure() has returned; a
// signal sent during the call would leave wait() timing out.
CacheSizes measureAndWait(StorageEnv &env)
{
    CacheSizes sizes;
    QSignalSpy finished(&env.job, &StorageJob::measurementFinished);
    QObject receiver;
    env.job.measure(&receiver, [&](const CacheSizes &s) { sizes = s; });
    EXPECT_TRUE(finished.wait(5000));
    return sizes;
}

TEST(StorageJob, MeasuresEveryModelFolderAndNothingElse)
{
    StorageEnv env;
    const Fixture fixture(env);
    // Makes the folder exist without files, to tell an empty folder ("Zero KB") from a missing one
    // ("0 MB").
    QDir().mkpath(fixture.folders.correction);
    const CacheSizes sizes = measureAndWait(env);

    const struct {
        CacheCategory category;
        const char *text;
    } cases[] = {
        {CacheCategory::whisperModels, "4 KB"},        // hidden file and linked folder left out
        {CacheCategory::correctionModels, "Zero KB"},  // an empty folder
        {CacheCategory::senseVoiceModel, "4 KB"},      // hidden folder not entered
        {CacheCategory::paraformerModel, "4 KB"},
        {CacheCategory::punctuationModel, "5 KB"},  // the link to a file is not counted
        {CacheCategory::qwen3ASRModel, "0 MB"},     // missing model folder
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.category).toStdString());
        EXPECT_EQ(measuredSizeText(sizes.value(c.category), AppSupportedLocale::en), QString::fromUtf8(c.text));
    }
    EXPECT_FALSE(sizes.contains(CacheCategory::historyRecords));
    EXPECT_FALSE(sizes.contains(CacheCategory::usageMetrics));
    // value() gives a default for an absent key, so only this count shows that the missing Qwen3
    // folder still has an entry.
    EXPECT_EQ(sizes.size(), 6);
}

TEST(StorageJob, ClearsWhatEachCategoryNamesAndNothingOutside)
{
    const struct {
        CacheCategory category;
        QStringList left;  // entries of the category's folder afterwards
    } cases[] = {
        {CacheCategory::whisperModels, {}},
        {CacheCategory::senseVoiceModel, {QStringLiteral(".cache"), QStringLiteral("notes.txt")}},
        {CacheCategory::paraformerModel, {QStringLiteral("readme.md")}},
        {CacheCategory::punctuationModel, {QStringLiteral("linked.txt"), QStringLiteral("tokens.json")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.category).toStdString());
        // A new env for each case gives it untouched folders and an empty call log.
        StorageEnv env;
        const Fixture fixture(env);
        EXPECT_TRUE(clearAndWait(env, {c.category}).isEmpty());
        EXPECT_TRUE(QFileInfo(fixture.folders.folder(c.category)).isDir());  // the folder stays
        // Whisper loses everything, hidden file and link included, while the other three lose only
        // their model files, such as model.onnx but not tokens.json.
        EXPECT_EQ(fixture.entries(c.category), c.left);
        EXPECT_EQ(QFileInfo(fixture.outside + QStringLiteral("/keep.txt")).size(), 700);
        EXPECT_TRUE(env.calls.isEmpty());  // no other category's step ran
    }
}

TEST(StorageJob, ClearingQwen3RemovesItsModelFolderOnly)
{
    StorageEnv env;
    const QString folder = Qwen3ASRService::defaultModelFolder();
    writeFile(folder + QStringLiteral("/model.onnx"), 2000);
    writeFile(folder + QStringLiteral("/.hidden"), 10);
    // The 10 hidden bytes are not counted.
    EXPECT_EQ(measureAndWait(env).value(CacheCategory::qwen3ASRModel), 2000);

    EXPECT_TRUE(clearAndWait(env, {CacheCategory::qwen3ASRModel}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(QFileInfo(folder).path()).isDir());
    // A removed folder measures as no value, not as 0.
    EXPECT_EQ(measureAndWait(env).value(CacheCategory::qwen3ASRModel), std::nullopt);
}

// The second pass starts with correction already off and still expects both the unload and the
// write, in that order.
TEST(StorageJob, ClearingCorrectionModelsUnloadsThenSwitchesOffAndKeepsTheChosenModel)
{
    for (CorrectionBackend before : {CorrectionBackend::llamaCpp, CorrectionBackend::disabled}) {
        SCOPED_TRACE(rawValue(before).toStdString());
        StorageEnv env;
        env.settings.setCorrectionModelId(QStringLiteral("qwen2.5-1.5b-q4"));
        env.settings.setCorrectionBackend(before);
        const StorageFolders folders = StorageFolders::fromOwners();
        writeFile(folders.correction + QStringLiteral("/qwen2.5-1.5b-q4.gguf"), 100);
        writeFile(folders.correction + QStringLiteral("/.hidden"), 100);
        QDir().mkpath(folders.correction + QStringLiteral("/mlx-qwen2.5-1.5b-q4"));
        // Drops what the setup above logged, so that only the job's own steps are compared.
        env.calls.clear();

        EXPECT_TRUE(clearAndWait(env, {CacheCategory::correctionModels}).isEmpty());
        EXPECT_EQ(env.calls, (QStringList{QStringLiteral("unload"), QStringLiteral("write 关闭")}));
        EXPECT_EQ(env.settings.correctionModelId(), QStringLiteral("qwen2.5-1.5b-q4"));
        EXPECT_TRUE(QDir(folders.correction).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST(StorageJob, ClearingHistoryAndCountersEmptiesThemForGood)
{
    StorageEnv env;
    ASSERT_TRUE(env.history.insert(HistoryEntry::make(QStringLiteral("hello"), QDateTime::currentDateTime())));
    env.usage.incrementToday();
    env.usage.incrementToday();

    EXPECT_TRUE(clearAndWait(env, {CacheCategory::historyRecords, CacheCategory::usageMetrics}).isEmpty());
    EXPECT_EQ(env.history.count().value(), 0);
    // Counting goes on from zero: a total kept in memory from the two earlier increments would
    // give 3 here.
    env.usage.incrementToday();
    EXPECT_EQ(env.usage.dailyCounts(1).first(), 1);
}

TEST(StorageJob, AnEmptySetOnlyFinishes)
{
    StorageEnv env;
    const Fixture fixture(env);
    // Taken after the setup, so only writes made by the clear would change it.
    const int writes = env.defaults.totalWrites();
    EXPECT_TRUE(clearAndWait(env, {}).isEmpty());
    EXPECT_EQ(env.defaults.totalWrites(), writes);
    EXPECT_TRUE(env.calls.isEmpty());
    EXPECT_EQ(fixture.entries(CacheCategory::senseVoiceModel).size(), 4);
}

// An older measurement that ends after a newer one used to bring the cleared sizes back.
TEST(StorageJob, AnOlderMeasurementNeverOverwritesANewerOne)
{
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> runs = 0;
    StorageJob::Seams seams;
    // Runs outside the test's thread, which goes on while the first run is blocked in here.
    seams.measure = [&](const StorageFolders &) {
        if (runs++ == 0) {  // the first run waits until the second has answered
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return open; });
            return CacheSizes{{CacheCategory::whisperModels, 1}};
        }
        return CacheSizes{{CacheCategory::whisperModels, 2}};
    };
    // Declared after the mutex, condition and counter that the seam holds by reference, so it is
    // destroyed before them.
    StorageEnv env(seams);
    QList<MeasuredSize> delivered;
    QObject receiver;
    QSignalSpy finished(&env.job, &StorageJob::measurementFinished);
    auto collect = [&](const CacheSizes &sizes) { delivered << sizes.value(CacheCategory::whisperModels); };
    env.job.measure(&receiver, collect);
    // Without this the second measurement could enter the seam first and become the one that
    // blocks.
    while (runs == 0)
        QThread::yieldCurrentThread();
    env.job.measure(&receiver, collect);
    ASSERT_TRUE(finished.wait(5000));
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    // The older run still signals its end, but its answer must be dropped: delivered holds 2
    // alone, not 2 and then 1.
    while (finished.size() < 2)
        ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(delivered, QList<MeasuredSize>{2});
}

TEST(StorageJob, CorrectionModelSizesCountBothFormsAndSkipHiddenFiles)
{
    StorageEnv env;
    const QString folder = StorageFolders::fromOwners().correction;
    writeFile(folder + QStringLiteral("/qwen2.5-0.5b-q4.gguf"), 3000);
    writeFile(folder + QStringLiteral("/mlx-qwen2.5-0.5b-q4/config.json"), 1000);
    writeFile(folder + QStringLiteral("/mlx-qwen2.5-0.5b-q4/.hidden"), 9000);
    // An empty file gives its model no entry at all, rather than an entry of 0.
    writeFile(folder + QStringLiteral("/qwen2.5-0.5b-q8.gguf"), 0);
    writeFile(folder + QStringLiteral("/mlx-qwen2.5-1.5b-q4/weights.bin"), 2000);
    writeFile(folder + QStringLiteral("/lab-x.gguf"), 5000);

    const ModelSizes sizes = StorageJob::measureModelFolder(folder);
    // 3000 + 1000 makes 4000 for the first model. The second counts although its folder has no
    // config.json, and lab-x is left out.
    EXPECT_EQ(sizes,
              (ModelSizes{{QStringLiteral("qwen2.5-0.5b-q4"), 4000}, {QStringLiteral("qwen2.5-1.5b-q4"), 2000}}));
}

}  // namespace
}  // namespace parlendo::test
