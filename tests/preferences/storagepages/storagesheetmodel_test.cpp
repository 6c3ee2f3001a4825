/*
 * Drives the storage sheet's model and its list of correction models directly, without QML.
 * SheetEnv puts a sheet on top of StorageEnv, so files, settings and the job are real while time
 * is fake: disk work ends through the event loop, but the banner's time passes only through
 * scheduler.advance(). A clear goes from activate() through requestClear() and confirmClear() to
 * the job, whose answer then updates the selection, the banner or the failure text. The list comes
 * from the sheet's models() and deletes single models after a confirmation of its own.
 */
#include "preferences/correctionmodelstoragelist.h"
#include "settings/localization.h"
#include "storagetestenv.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

// Row numbers in the sheet's fixed order; they must change along with it. Rows 0 and 2, used as
// plain numbers below, are Whisper and SenseVoice.
constexpr int kCorrectionRow = 1;
constexpr int kHistoryRow = 6;

// The sheet is built after the base's settings, job and scheduler and destroyed before them, so
// the references it was given stay valid for its whole life.
struct SheetEnv : StorageEnv {
    using StorageEnv::StorageEnv;

    // Call it right after confirmClear(): the spy starts only here, so a clear that had already
    // ended would be missed. The ASSERT leaves only this helper, not the calling test.
    void waitForClear()
    {
        QSignalSpy finished(&job, &StorageJob::clearFinished);
        ASSERT_TRUE(finished.wait(5000));
    }

    // Held by pointer so that a test can dismiss the sheet while the job is still running.
    std::unique_ptr<StorageSheetModel> sheet = std::make_unique<StorageSheetModel>(settings, job, scheduler);
    // Checks the model's signals and indexes on every change and aborts the test run at the first
    // inconsistency.
    QAbstractItemModelTester tester{sheet.get(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The correction row is skipped in the loop because activating it opens the drill-down, which
// leaves 7 of the 8 rows selected.
TEST(StorageSheet, SelectAllCompletesTheSelectionAndEmptiesAFullOne)
{
    SheetEnv env;
    StorageSheetModel &sheet = *env.sheet;
    EXPECT_FALSE(sheet.canClear());
    for (int row = 0; row < sheet.rowCount(); ++row) {
        if (row != kCorrectionRow)
            sheet.activate(row);
    }
    EXPECT_EQ(sheet.selection().size(), 7u);
    EXPECT_FALSE(sheet.allSelected());
    EXPECT_TRUE(sheet.canClear());

    // A partial selection is completed, not inverted: 7 becomes 8, and the correction row gets
    // selected this way. Only the next toggle, from a full selection, empties it.
    sheet.toggleSelectAll();
    EXPECT_EQ(sheet.selection().size(), 8u);
    EXPECT_TRUE(sheet.allSelected());
    EXPECT_TRUE(sheet.index(kCorrectionRow).data(StorageSheetModel::SelectedRole).toBool());

    sheet.toggleSelectAll();
    EXPECT_TRUE(sheet.selection().empty());
    EXPECT_FALSE(sheet.canClear());
}

TEST(StorageSheet, TheCorrectionRowDrillsDownInsteadOfSelecting)
{
    SheetEnv env;
    StorageSheetModel &sheet = *env.sheet;
    EXPECT_TRUE(sheet.index(kCorrectionRow).data(StorageSheetModel::HasDrillDownRole).toBool());
    sheet.activate(kCorrectionRow);
    EXPECT_TRUE(sheet.selection().empty());
    // The category is given as its raw text, and an empty text means that no drill-down is open.
    EXPECT_EQ(sheet.drillDownCategory(), QStringLiteral("correctionModels"));
    sheet.closeDrillDown();
    EXPECT_TRUE(sheet.drillDownCategory().isEmpty());
}

TEST(StorageSheet, CancellingTheConfirmationKeepsTheSelection)
{
    SheetEnv env;
    StorageSheetModel &sheet = *env.sheet;
    sheet.activate(kHistoryRow);
    sheet.requestClear();
    EXPECT_TRUE(sheet.showConfirmation());
    sheet.cancelClear();
    EXPECT_FALSE(sheet.showConfirmation());
    // Cancelling only closes the question, so the user can ask again without selecting anew.
    EXPECT_EQ(sheet.selection(), std::set{CacheCategory::historyRecords});
    EXPECT_FALSE(sheet.isClearing());
}

TEST(StorageSheet, AClearShowsTheBannerForTwoSecondsAndEndsWithAnEmptySelection)
{
    SheetEnv env;
    StorageSheetModel &sheet = *env.sheet;
    writeFile(StorageFolders::fromOwners().whisper + QStringLiteral("/ggml-tiny.bin"), 100);
    sheet.activate(0);
    sheet.requestClear();
    sheet.confirmClear();
    EXPECT_TRUE(sheet.isClearing());
    // False although row 0 is still selected: a running clear blocks the next one.
    EXPECT_FALSE(sheet.canClear());
    sheet.activate(kHistoryRow);  // changed while clearing: not cleared, and emptied at the end
    EXPECT_FALSE(sheet.canClear());

    env.waitForClear();
    EXPECT_FALSE(sheet.isClearing());
    EXPECT_TRUE(sheet.selection().empty());
    EXPECT_TRUE(sheet.clearCompleted());
    EXPECT_TRUE(sheet.failureText().isEmpty());
    // Clearing only Whisper must neither unload the correction model nor write its backend.
    EXPECT_TRUE(env.calls.isEmpty());

    // Checks the edge of the two seconds: still shown at 1999 ms, gone at 2000 ms.
    env.scheduler.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(sheet.clearCompleted());
    env.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(sheet.clearCompleted());

    // The spy can start this late because nothing since the end of the clear has waited on the
    // event loop, so the new sizes are still to come.
    QSignalSpy sizes(&sheet, &StorageSheetModel::sizesChanged);
    ASSERT_TRUE(sizes.wait(5000));  // measured again after the clear
    // The folder survives the clear, so it reads as empty. The history row shows no text because
    // the job does not measure that category.
    EXPECT_EQ(sheet.index(0).data(StorageSheetModel::SizeTextRole).toString(), QStringLiteral("Zero KB"));
    EXPECT_TRUE(sheet.index(kHistoryRow).data(StorageSheetModel::SizeTextRole).toString().isEmpty());
}

// The sizes read in the interface language, and follow it when it changes while the sheet is open.
TEST(StorageSheet, SizesFollowTheInterfaceLanguage)
{
    SheetEnv env;
    StorageSheetModel &sheet = *env.sheet;
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    QSignalSpy sizes(&sheet, &StorageSheetModel::sizesChanged);
    sheet.appear();
    ASSERT_TRUE(sizes.wait(5000));
    const auto sizeText = [&] { return sheet.index(0).data(StorageSheetModel::SizeTextRole).toString(); };
    EXPECT_EQ(sizeText(), QStringLiteral("零 KB"));
    // Set up after the measurement has arrived, so it records only what the language change
    // causes.
    QSignalSpy changed(&sheet, &StorageSheetModel::dataChanged);
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::french);
    // Checked without waiting: the rows must be announced as changed before the setter returns,
    // using the sizes already measured.
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(sizeText(), QStringLiteral("Zéro Ko"));
}

// A failed clear used to show the success banner.
TEST(StorageSheet, AFailedClearNamesWhatWasNotClearedInsteadOfTheBanner)
{
    QTemporaryDir blocked;  // a folder where the history file should be: the store cannot open
    StorageJob::Seams seams;
    // Refuses to delete paths under a models folder, which covers the Whisper file but not the
    // SenseVoice one, so a single clear both fails and succeeds.
    seams.remove = [](const QString &path) {
        return path.contains(QStringLiteral("/models/")) ? false : removeEntry(path);
    };
    SheetEnv env(seams, blocked.path());
    StorageSheetModel &sheet = *env.sheet;
    const StorageFolders folders = StorageFolders::fromOwners();
    writeFile(folders.whisper + QStringLiteral("/ggml-tiny.bin"), 100);
    writeFile(folders.senseVoice + QStringLiteral("/model.int8.onnx"), 100);
    // Fixes the language, since the notice is compared with the English category names below.
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);

    // Whisper, SenseVoice and history: the first fails through the seam, the last through its
    // unopenable file, and the middle one must still be cleared.
    for (int row : {0, 2, kHistoryRow})
        sheet.activate(row);
    sheet.requestClear();
    sheet.confirmClear();
    env.waitForClear();

    EXPECT_EQ(sheet.failedCategories(), (QList{CacheCategory::whisperModels, CacheCategory::historyRecords}));
    EXPECT_FALSE(sheet.clearCompleted());
    const QString notice = sheet.failureText();
    EXPECT_TRUE(notice.contains(localizedName(CacheCategory::whisperModels, AppSupportedLocale::en)));
    EXPECT_TRUE(notice.contains(localizedName(CacheCategory::historyRecords, AppSupportedLocale::en)));
    EXPECT_FALSE(notice.contains(localizedName(CacheCategory::senseVoiceModel, AppSupportedLocale::en)));
    EXPECT_FALSE(QFileInfo::exists(folders.senseVoice + QStringLiteral("/model.int8.onnx")));  // the rest is cleared
    EXPECT_TRUE(QFileInfo::exists(folders.whisper + QStringLiteral("/ggml-tiny.bin")));

    // Well past the two seconds after which the success banner would have gone.
    env.scheduler.advance(std::chrono::seconds(5));
    EXPECT_FALSE(sheet.failureText().isEmpty());  // stays until the selection changes
    sheet.activate(0);
    EXPECT_TRUE(sheet.failureText().isEmpty());
}

// A clear or measurement outliving a dismissed sheet used to write into freed memory.
TEST(StorageSheet, ADismissedSheetIsNeverWrittenTo)
{
    SheetEnv env;
    const QString file = StorageFolders::fromOwners().whisper + QStringLiteral("/ggml-tiny.bin");
    writeFile(file, 100);
    // Starts a measurement as well, so both kinds of work are under way when the sheet goes.
    env.sheet->appear();
    env.sheet->activate(0);
    env.sheet->requestClear();
    env.sheet->confirmClear();
    // Watches the job, which outlives the sheet, and is set up before the sheet is dismissed.
    QSignalSpy finished(&env.job, &StorageJob::clearFinished);
    env.sheet.reset();

    ASSERT_TRUE(finished.wait(5000));
    // Dismissing the sheet does not cancel the clear: it runs to its end, reports no failure and
    // has deleted the file.
    EXPECT_TRUE(finished.first().first().value<QList<CacheCategory>>().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    env.scheduler.advance(std::chrono::seconds(3));  // no banner timer left behind
}

// One folder layout and the list expected from it. Entry i of sizes belongs to entry i of files,
// so both need the same length.
struct ListCase {
    const char *name;
    QStringList files;  // relative to the correction-models folder, with their sizes
    QList<qint64> sizes;
    QStringList listed;
    QString sizeText;  // of the first listed model; empty for none
    bool mlx;
    bool gguf;
};

// A model is listed for its .gguf file, even an empty one, or for an MLX folder that holds
// config.json. Its size adds up both forms, so 3000 + 2000 reads "5 KB", while an empty file
// leaves the size text blank. Models outside the catalogue, such as lab-x, are not listed.
TEST(CorrectionModelStorageList, ListsCatalogueModelsByTheirFormsOnDisk)
{
    const ListCase cases[] = {
        {"gguf only", {"qwen2.5-0.5b-q4.gguf"}, {3000}, {"qwen2.5-0.5b-q4"}, "3 KB", false, true},
        {"mlx without config", {"mlx-qwen2.5-0.5b-q4/weights.bin"}, {3000}, {}, {}, false, false},
        {"both forms",
         {"qwen2.5-0.5b-q4.gguf", "mlx-qwen2.5-0.5b-q4/config.json"},
         {3000, 2000},
         {"qwen2.5-0.5b-q4"},
         "5 KB",
         true,
         true},
        {"empty gguf", {"qwen2.5-0.5b-q4.gguf"}, {0}, {"qwen2.5-0.5b-q4"}, {}, false, true},
        {"lab model", {"lab-x.gguf"}, {3000}, {}, {}, false, false},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        SheetEnv env;
        const QString folder = StorageFolders::fromOwners().correction;
        for (int i = 0; i < c.files.size(); ++i)
            writeFile(folder + u'/' + c.files.at(i), c.sizes.at(i));
        CorrectionModelStorageList &list = *env.sheet->models();
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy sizes(&list, &CorrectionModelStorageList::sizesChanged);
        list.appear();
        ASSERT_TRUE(sizes.wait(5000));
        QStringList listed;
        for (int row = 0; row < list.rowCount(); ++row)
            listed << list.index(row).data(CorrectionModelStorageList::ModelIdRole).toString();
        EXPECT_EQ(listed, c.listed);
        // With no rows there is no first model whose size and forms could be checked.
        if (c.listed.isEmpty())
            continue;
        const QModelIndex first = list.index(0);
        EXPECT_EQ(first.data(CorrectionModelStorageList::SizeTextRole).toString(), c.sizeText);
        EXPECT_EQ(first.data(CorrectionModelStorageList::HasMlxRole).toBool(), c.mlx);
        EXPECT_EQ(first.data(CorrectionModelStorageList::HasGgufRole).toBool(), c.gguf);
    }
}

// The list and the total follow different rules: without config.json the folder gets no row, yet
// its 3000 bytes still take up space and count in the category's size.
TEST(CorrectionModelStorageList, AnMlxFolderWithoutConfigCountsInTheCategoryTotal)
{
    SheetEnv env;
    writeFile(StorageFolders::fromOwners().correction + QStringLiteral("/mlx-qwen2.5-0.5b-q4/weights.bin"), 3000);
    env.settings.setInterfaceLanguage(AppInterfaceLanguage::english);
    QSignalSpy sizes(env.sheet.get(), &StorageSheetModel::sizesChanged);
    env.sheet->appear();
    ASSERT_TRUE(sizes.wait(5000));
    // Opens the drill-down, so that the size text below refers to the correction models.
    env.sheet->activate(kCorrectionRow);
    EXPECT_EQ(env.sheet->models()->rowCount(), 0);
    EXPECT_TRUE(env.sheet->drillDownSizeText().contains(QStringLiteral("3 KB")));
}

TEST(CorrectionModelStorageList, DeletingTheModelInUseSwitchesCorrectionOffAndKeepsItsId)
{
    const QString inUse = QStringLiteral("qwen2.5-0.5b-q4");
    const QString other = QStringLiteral("qwen2.5-1.5b-q4");
    SheetEnv env;
    const QString folder = StorageFolders::fromOwners().correction;
    writeFile(folder + u'/' + inUse + QStringLiteral(".gguf"), 100);
    writeFile(folder + QStringLiteral("/mlx-") + other + QStringLiteral("/config.json"), 100);
    env.settings.setCorrectionModelId(inUse);
    env.settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    CorrectionModelStorageList &list = *env.sheet->models();
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Fills the rows from disk before it returns, so no wait is needed before counting them.
    list.refresh();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_TRUE(list.index(0).data(CorrectionModelStorageList::InUseRole).toBool());

    // The setup wrote the backend itself, so the log is emptied and the write count taken only
    // now.
    env.calls.clear();
    const int writes = env.defaults.totalWrites();
    list.requestDelete(1);  // the other model: no setting changes
    EXPECT_TRUE(list.showDeleteConfirmation());
    list.confirmDelete();
    EXPECT_EQ(env.defaults.totalWrites(), writes);
    EXPECT_TRUE(env.calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/mlx-") + other));
    // The row is gone as soon as confirmDelete() returns, and the model in use is now the only
    // one, at row 0.
    ASSERT_EQ(list.rowCount(), 1);

    list.requestDelete(0);
    list.cancelDelete();  // cancelling deletes nothing
    EXPECT_EQ(list.rowCount(), 1);
    list.requestDelete(0);
    list.confirmDelete();
    // The model is unloaded before correction is switched off, the same order as when the whole
    // category is cleared.
    EXPECT_EQ(env.calls, (QStringList{QStringLiteral("unload"), QStringLiteral("write 关闭")}));
    EXPECT_EQ(env.settings.correctionModelId(), inUse);
    EXPECT_EQ(list.rowCount(), 0);
    // Lets two measurements report back before the env and its temporary folder are destroyed. The
    // spy can start after both deletions because nothing has run the event loop since.
    QSignalSpy measured(&env.job, &StorageJob::measurementFinished);
    while (measured.size() < 2)
        ASSERT_TRUE(measured.wait(5000));
}

}  // namespace
}  // namespace parlendo::test
