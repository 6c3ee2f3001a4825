// The lab over real files in a temporary home: imports land where the engines look, failures leave
// everything as it was, activation and the reset, and the reloads a page sets off.
#include "correction/correctionmodelstorage.h"
#include "labtestenv.h"
#include "recognition/localwhisperservice.h"
#include "settings/localization.h"

#include <QAbstractItemModelTester>

namespace parlendo::test {
namespace {

using Kind = Laboratory::ImportKind;

TEST_F(LabTest, EachKindOfImportLandsWhereTheEnginesLook)
{
    write(path(QStringLiteral("in/Large V3 (turbo).bin")), kGgmlBytes);
    write(path(QStringLiteral("in/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf")), kGgufBytes);
    write(path(QStringLiteral("in/Qwen2.5-0.5B-4bit/config.json")), "{}");
    write(path(QStringLiteral("in/Qwen2.5-0.5B-4bit/weights/model.safetensors")), "weights");
    // The testers stay attached during the imports and abort the run if a list announces its rows
    // wrongly, for instance by adding one without the matching signals.
    QAbstractItemModelTester whisperTester(&lab.whisperModels(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester correctionTester(&lab.correctionModels(),
                                              QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The id is in lower case, a run of other characters becomes one dash and none is left at the
    // end: "Large V3 (turbo)" gives large-v3-turbo, with the space and bracket before "turbo"
    // sharing a dash.
    EXPECT_EQ(import(Kind::whisper, path(QStringLiteral("in/Large V3 (turbo).bin"))), QStringLiteral("large-v3-turbo"));
    EXPECT_EQ(import(Kind::gguf, path(QStringLiteral("in/Qwen2.5-1.5B-Instruct-Q4_K_M.gguf"))),
              QStringLiteral("qwen2-5-1-5b-instruct-q4_k_m"));
    // The picked folder ends in a slash here, and the name must still come from the folder and not
    // from the empty part after the slash.
    EXPECT_EQ(import(Kind::mlx, path(QStringLiteral("in/Qwen2.5-0.5B-4bit/"))), QStringLiteral("qwen2-5-0-5b-4bit"));

    // The engines know a lab model as "lab-" plus its id. On disk that gives
    // models/ggml-lab-<id>.bin for Whisper, correction-models/lab-<id>.gguf for GGUF and the
    // folder correction-models/mlx-lab-<id> for MLX.
    EXPECT_TRUE(LocalWhisperService::isModelDownloaded(QStringLiteral("lab-large-v3-turbo")));
    EXPECT_TRUE(isGGUFModelDownloaded(QStringLiteral("lab-qwen2-5-1-5b-instruct-q4_k_m")));
    EXPECT_TRUE(isMLXModelDownloaded(QStringLiteral("lab-qwen2-5-0-5b-4bit")));
    // The weights lie one folder down, so this also checks that subfolders are copied.
    EXPECT_EQ(read(dataPath(QStringLiteral("correction-models/mlx-lab-qwen2-5-0-5b-4bit/weights/model.safetensors"))),
              "weights");
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("in/Large V3 (turbo).bin"))));  // the source stays

    const QList<LabModelEntry> stored = loadLabCorrectionModels(defaults);
    // GGUF and MLX share the correction list, in the order of import, and are told apart by
    // correctionFormat.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).correctionFormat, LabCorrectionFormat::gguf);
    EXPECT_EQ(stored.at(1).name, QStringLiteral("Qwen2.5-0.5B-4bit"));
    EXPECT_EQ(stored.at(1).correctionFormat, LabCorrectionFormat::mlx);
    EXPECT_EQ(names(lab.whisperModels()), QStringList{QStringLiteral("Large V3 (turbo)")});
    // An MLX model can be imported and stored, but it cannot run here.
    EXPECT_EQ(lab.correctionModels().data(lab.correctionModels().index(1), LabModelList::CanRunRole), false);
    // Each row is ready to be switched on at once, without the page being opened again.
    EXPECT_TRUE(isReadyToSwitchOn(lab.whisperModels(), 0));
    EXPECT_TRUE(isReadyToSwitchOn(lab.correctionModels(), 0));
    // This check does not look at CanRunRole: the MLX row passes it although that role is false.
    EXPECT_TRUE(isReadyToSwitchOn(lab.correctionModels(), 1));
}

// Scripts of several bytes a character: a name within the file system's limit stays importable
// under every id it may get, the "-99" after a clash included.
TEST_F(LabTest, ALongHindiNameImportsUnderAnIdThatFitsAFileName)
{
    QString name;
    // 27 times nine bytes is 243, and ".bin" makes 247, within the usual limit of 255 bytes for a
    // file name. The copy's name adds "ggml-lab-", ".bin" and ".part", 18 bytes in all, which
    // would make 261, so the id has to be cut shorter than the name.
    for (int i = 0; i < 27; ++i)
        name += QStringLiteral("\u0915\u094D\u0937");  // क्ष: three code points, nine bytes
    const QString source = path(QStringLiteral("in/") + name + QStringLiteral(".bin"));
    write(source, kGgmlBytes);
    const std::optional<QString> id = import(Kind::whisper, source);
    ASSERT_TRUE(id.has_value());
    // The id is cut from the end and otherwise unchanged, so it is still a beginning of the name.
    EXPECT_TRUE(name.startsWith(*id));
    EXPECT_TRUE(LocalWhisperService::isModelDownloaded(QStringLiteral("lab-") + *id));
    // The clash entry is built by hand and not imported: only the path for the longest suffix is
    // of interest, three bytes more than the id above.
    LabModelEntry clash{*id + QStringLiteral("-99"), name, LabModelType::whisper, QDateTime::currentDateTime(), {}};
    EXPECT_TRUE(clash.whisperFilePath().ok());
}

// An app that quits while a copy runs waits for the copy, but its entry is never saved: the copy
// must then not stand as a model without an entry, and the next start removes it.
TEST_F(LabTest, QuittingDuringACopyLeavesOnlyATemporaryNameThatTheNextStartSweeps)
{
    write(path(QStringLiteral("in/Tiny.bin")), kGgmlBytes);
    // A second lab over the same settings stands for the app that quits, so the fixture's own lab
    // stays out of it.
    auto quitting = std::make_unique<Laboratory>(defaults, settings, false);
    quitting->importModel(Kind::whisper, path(QStringLiteral("in/Tiny.bin")));
    quitting.reset();  // waits for the copy; its ending is never delivered
    const QString model = dataPath(QStringLiteral("models/ggml-lab-tiny.bin"));
    // The copy is written under the .part name and takes its final name only when the ending is
    // handled. Without that step an interrupted import would look like a finished model.
    EXPECT_FALSE(QFileInfo::exists(model));
    EXPECT_TRUE(loadLabWhisperModels(defaults).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(model + QStringLiteral(".part")));

    // The constructor does the sweep itself, so the result can be checked without running the
    // event loop.
    Laboratory next(defaults, settings, false);
    EXPECT_FALSE(QFileInfo::exists(model + QStringLiteral(".part")));
}

// At start only what a copy or download leaves unfinished goes; a finished model stays, with or
// without its entry, and so does what is not the lab's.
TEST_F(LabTest, AStartSweepsOnlyUnfinishedNames)
{
    const QString downloads = path(QStringLiteral("cache/com.dev.ParlendoAi/lab-downloads/"));
    // In the model folders a name goes only if it has both the lab's mark and the .part ending. In
    // the download folder lab_dl_ names go with or without .part.
    const QStringList unfinished{dataPath(QStringLiteral("models/ggml-lab-a.bin.part")),
                                 dataPath(QStringLiteral("correction-models/lab-b.gguf.part")),
                                 dataPath(QStringLiteral("correction-models/mlx-lab-c.part/config.json")),
                                 downloads + QStringLiteral("lab_dl_0D5A.part"),
                                 downloads + QStringLiteral("lab_dl_7C21")};
    const QStringList kept{dataPath(QStringLiteral("models/ggml-lab-d.bin")),
                           dataPath(QStringLiteral("models/ggml-base.bin.part")),
                           dataPath(QStringLiteral("correction-models/lab-e.gguf")),
                           dataPath(QStringLiteral("correction-models/qwen2.5-0.5b-q4.gguf.part")),
                           dataPath(QStringLiteral("correction-models/mlx-lab-f/config.json"))};
    for (const QString &file : unfinished + kept)
        write(file, "x");
    // The fixture's lab started before these files were written, so only this one can have swept
    // them.
    Laboratory starting(defaults, settings, false);
    for (const QString &file : unfinished)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // The whole .part folder has to go, not just the file inside it.
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("correction-models/mlx-lab-c.part"))));
    for (const QString &file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

// A model of several GB must not freeze the window: the copy runs on a thread of its own, and the
// card stays busy until it has ended.
TEST_F(LabTest, TheCopyRunsOffTheGuiThreadWhileTheCardStaysBusy)
{
    write(path(QStringLiteral("in/tiny.gguf")), kGgufBytes);
    QSignalSpy ended(&lab, &Laboratory::importEnded);
    lab.importModel(Kind::gguf, path(QStringLiteral("in/tiny.gguf")));
    // The busy state is set before importModel() returns, and the list stays empty until the
    // ending arrives. A card that became busy later would leave a gap in which a second import
    // could be started.
    EXPECT_TRUE(lab.isBusy(LabModelType::correction));
    EXPECT_FALSE(lab.isBusy(LabModelType::whisper));
    EXPECT_TRUE(lab.correctionModels().entries().isEmpty());

    // The wait runs the event loop, which is what lets the ending of the copy reach the lab.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(lab.isBusy(LabModelType::correction));
    EXPECT_EQ(lab.correctionModels().ids(), QStringList{QStringLiteral("tiny")});
    // The temporary name is gone once the model stands under its final one.
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("correction-models/lab-tiny.gguf.part"))));
}

TEST_F(LabTest, AnMlxFolderOfLinksIntoBlobsStandsAloneOnceCopied)
{
    // The shape of a hub cache: the snapshot's files are links into the blobs folder.
    write(path(QStringLiteral("hub/blobs/aaa")), "{\"model_type\":\"qwen2\"}");
    write(path(QStringLiteral("hub/blobs/bbb")), "weights");
    QDir().mkpath(path(QStringLiteral("hub/snapshots/tiny-4bit")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("hub/blobs/aaa")),
                            path(QStringLiteral("hub/snapshots/tiny-4bit/config.json"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("hub/blobs/bbb")),
                            path(QStringLiteral("hub/snapshots/tiny-4bit/model.safetensors"))));

    ASSERT_EQ(import(Kind::mlx, path(QStringLiteral("hub/snapshots/tiny-4bit"))), QStringLiteral("tiny-4bit"));
    // With the hub gone, links that had been copied as links would point nowhere. The checks below
    // pass only if the copy holds the bytes themselves.
    ASSERT_TRUE(QDir(path(QStringLiteral("hub"))).removeRecursively());

    EXPECT_TRUE(isMLXModelDownloaded(QStringLiteral("lab-tiny-4bit")));
    const QString copy = dataPath(QStringLiteral("correction-models/mlx-lab-tiny-4bit"));
    EXPECT_FALSE(QFileInfo(copy + QStringLiteral("/model.safetensors")).isSymLink());
    EXPECT_EQ(read(copy + QStringLiteral("/model.safetensors")), "weights");
}

TEST_F(LabTest, ALinkCycleFailsTheImport)
{
    write(path(QStringLiteral("loop/config.json")), "{}");
    // The link leads back to its own folder, so a copy that follows links would go down
    // loop/again/again without end. config.json is there, so the folder passes the format check
    // and the failure comes from the copying.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("loop")), path(QStringLiteral("loop/again"))));
    auto page = openPage();

    EXPECT_EQ(import(Kind::mlx, path(QStringLiteral("loop"))), std::nullopt);

    EXPECT_EQ(page->alertTitle(), localizedText(QStringLiteral("lab.import_failed"), AppSupportedLocale::en));
    EXPECT_TRUE(lab.correctionModels().entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("correction-models/mlx-lab-loop"))));
    // Neither the final folder nor the half-made .part folder may stay behind.
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("correction-models/mlx-lab-loop.part"))));
}

TEST_F(LabTest, AFormatFailureOrAnUnwritableFolderChangesNothing)
{
    write(path(QStringLiteral("in/model.gguf")), kGgufBytes);
    write(path(QStringLiteral("in/model.bin")), kGgmlBytes);
    write(path(QStringLiteral("in/short.bin")), "lmg");
    write(path(QStringLiteral("in/nofolder/weights")), "w");
    auto page = openPage();
    const auto text = [](const char *key) { return localizedText(QString::fromLatin1(key), AppSupportedLocale::en); };
    // One page serves all the cases, so title and message are compared after each import. A file
    // that cannot be read counts as a format error as well, since its first bytes cannot be
    // checked.
    const struct {
        const char *name;
        Kind kind;
        QString source;
        QString title;
        QString message;
    } cases[] = {
        {"GGUF in the Whisper picker", Kind::whisper, path(QStringLiteral("in/model.gguf")), text("lab.format_error"),
         text("lab.whisper_format_error_msg")},
        {"ggml in the GGUF picker", Kind::gguf, path(QStringLiteral("in/model.bin")), text("lab.format_error"),
         text("lab.correction_format_error_msg")},
        {"three bytes", Kind::whisper, path(QStringLiteral("in/short.bin")), text("lab.format_error"),
         text("lab.whisper_format_error_msg")},
        {"unreadable", Kind::gguf, path(QStringLiteral("in/absent.gguf")), text("lab.format_error"),
         text("lab.correction_format_error_msg")},
        {"folder without config.json", Kind::mlx, path(QStringLiteral("in/nofolder")), text("lab.format_error"),
         QStringLiteral("MLX 模型文件夹需要包含 config.json")},
    };
    // The format is checked before anything is written: after all these cases not even the model
    // folders exist.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import(c.kind, c.source), std::nullopt);
        EXPECT_EQ(page->alertTitle(), c.title);
        EXPECT_EQ(page->alertMessage(), c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("models"))));
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("correction-models"))));

    // Tests run as root, where a read-only folder stays writable: a file where the folder should
    // be makes the copy fail instead.
    write(dataPath(QStringLiteral("models")), "not a folder");
    // The bytes are valid this time, so the import gets past the format check and fails in the
    // copying, which has a title of its own.
    EXPECT_EQ(import(Kind::whisper, path(QStringLiteral("in/model.bin"))), std::nullopt);
    EXPECT_EQ(page->alertTitle(), text("lab.import_failed"));
    EXPECT_FALSE(page->alertMessage().isEmpty());
    EXPECT_TRUE(lab.whisperModels().entries().isEmpty());
    // The key must be absent altogether: a failed import does not save an empty list either.
    EXPECT_FALSE(defaults.object(QLatin1String(kLabWhisperModelsKey)).isValid());
    EXPECT_EQ(read(dataPath(QStringLiteral("models"))), "not a folder");
}

TEST_F(LabTest, TheSuccessAlertNamesTheModelAsPlainText)
{
    // The name holds a place mark of QString::arg(). If it were put into the message before a
    // further arg() call, its %1 would be replaced and the name shown wrongly.
    write(path(QStringLiteral("in/50% %1.bin")), kGgmlBytes);
    auto page = openPage();
    ASSERT_TRUE(import(Kind::whisper, path(QStringLiteral("in/50% %1.bin"))));
    EXPECT_EQ(page->alertTitle(), localizedText(QStringLiteral("lab.import_success"), AppSupportedLocale::en));
    EXPECT_TRUE(page->alertMessage().contains(QStringLiteral("50% %1"))) << page->alertMessage().toStdString();
    EXPECT_TRUE(page->showAlert());
}

TEST_F(LabTest, ActivationDeactivationDeletionAndReset)
{
    write(path(QStringLiteral("in/tiny.bin")), kGgmlBytes);
    write(path(QStringLiteral("in/tiny.gguf")), kGgufBytes);
    write(path(QStringLiteral("in/tiny-mlx/config.json")), "{}");
    // Whisper and GGUF both get the id "tiny". The two lists count their ids apart, so neither
    // needs a suffix, and later calls name the model type along with the id.
    ASSERT_TRUE(import(Kind::whisper, path(QStringLiteral("in/tiny.bin"))));
    ASSERT_TRUE(import(Kind::gguf, path(QStringLiteral("in/tiny.gguf"))));
    ASSERT_TRUE(import(Kind::mlx, path(QStringLiteral("in/tiny-mlx"))));
    auto page = openPage();

    // Switching a model on stores "lab-" plus its id and also selects the engine that can run it.
    lab.activate(LabModelType::whisper, QStringLiteral("tiny"));
    EXPECT_EQ(settings.localWhisperModel(), QStringLiteral("lab-tiny"));
    EXPECT_EQ(settings.provider(), ASRProviderType::whisperLocal);
    EXPECT_EQ(lab.whisperModels().data(lab.whisperModels().index(0), LabModelList::IsActiveRole), true);

    lab.activate(LabModelType::correction, QStringLiteral("tiny"));
    EXPECT_EQ(settings.correctionModelId(), QStringLiteral("lab-tiny"));
    EXPECT_EQ(settings.correctionBackend(), CorrectionBackend::llamaCpp);
    // MLX cannot run here: its row has no switch, and the lab does not turn it on either.
    lab.activate(LabModelType::correction, QStringLiteral("tiny-mlx"));
    // The GGUF model chosen before stays in force: a refused activation changes nothing.
    EXPECT_EQ(settings.correctionModelId(), QStringLiteral("lab-tiny"));

    // Switching off empties the id and moves the engine as well: recognition falls back to
    // SenseVoice and correction is disabled.
    lab.deactivate(LabModelType::whisper);
    EXPECT_EQ(settings.localWhisperModel(), QString());
    EXPECT_EQ(settings.provider(), ASRProviderType::senseVoice);
    lab.deactivate(LabModelType::correction);
    EXPECT_EQ(settings.correctionModelId(), QString());
    EXPECT_EQ(settings.correctionBackend(), CorrectionBackend::disabled);

    // Deleting the active entry clears the id and keeps the engine.
    lab.activate(LabModelType::whisper, QStringLiteral("tiny"));
    lab.remove(LabModelType::whisper, QStringLiteral("tiny"));
    EXPECT_EQ(settings.localWhisperModel(), QString());
    EXPECT_EQ(settings.provider(), ASRProviderType::whisperLocal);
    EXPECT_FALSE(LocalWhisperService::isModelDownloaded(QStringLiteral("lab-tiny")));
    EXPECT_TRUE(loadLabWhisperModels(defaults).isEmpty());

    lab.remove(LabModelType::correction, QStringLiteral("tiny-mlx"));
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("correction-models/mlx-lab-tiny-mlx"))));
    // The entry left is the GGUF one, so removing an MLX model takes only its own entry and
    // folder.
    EXPECT_EQ(loadLabCorrectionModels(defaults).size(), 1);

    // The reset turns off what is in force and both flags, and keeps entries, files and prompt.
    lab.activate(LabModelType::correction, QStringLiteral("tiny"));
    settings.setProvider(ASRProviderType::whisperLocal);
    // No entry has this id, as the Whisper list is empty by now. The reset still clears it, so it
    // goes by the id in the settings and not by a search in the list.
    settings.setLocalWhisperModel(QStringLiteral("lab-gone"));
    page->setStructuredOutputEnabled(true);
    page->setStructuredOutputUseCustom(true);
    page->setStructuredOutputPrompt(QStringLiteral("Keep lists."));
    // Typewriter output is not part of the reset. It is set to false here so that the check at the
    // end would notice a change.
    settings.setTypewriterOutputEnabled(false);
    page->reset();
    EXPECT_EQ(settings.localWhisperModel(), QString());
    EXPECT_EQ(settings.provider(), ASRProviderType::senseVoice);
    EXPECT_EQ(settings.correctionModelId(), QString());
    EXPECT_EQ(settings.correctionBackend(), CorrectionBackend::disabled);
    EXPECT_FALSE(settings.structuredOutputEnabled());
    EXPECT_FALSE(settings.structuredOutputUseCustom());
    // The page shows the same flags, so it must not keep the old values after the reset.
    EXPECT_FALSE(page->structuredOutputEnabled());
    EXPECT_FALSE(page->structuredOutputUseCustom());
    EXPECT_EQ(settings.structuredOutputPrompt(), QStringLiteral("Keep lists."));
    EXPECT_FALSE(settings.typewriterOutputEnabled());
    EXPECT_EQ(loadLabCorrectionModels(defaults).size(), 1);
    EXPECT_TRUE(isGGUFModelDownloaded(QStringLiteral("lab-tiny")));
}

TEST_F(LabTest, AResetWithNoCustomModelInForceKeepsTheEngines)
{
    settings.setProvider(ASRProviderType::whisperLocal);
    settings.setLocalWhisperModel(QStringLiteral("base"));
    settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    settings.setCorrectionModelId(QStringLiteral("qwen"));
    // Neither "base" nor "qwen" carries the "lab-" mark, so there is nothing to turn off and both
    // engines stay with their models.
    lab.reset();
    EXPECT_EQ(settings.provider(), ASRProviderType::whisperLocal);
    EXPECT_EQ(settings.localWhisperModel(), QStringLiteral("base"));
    EXPECT_EQ(settings.correctionBackend(), CorrectionBackend::llamaCpp);
    EXPECT_EQ(settings.correctionModelId(), QStringLiteral("qwen"));
}

TEST_F(LabTest, APageReloadsTheModelsOncePerChangeWhileItLivesAndNotAtCreation)
{
    settings.setLocalWhisperModel(QStringLiteral("lab-a"));
    // The id was set before the page opened, and opening it does not count as a change.
    auto page = openPage();
    EXPECT_EQ(reloads, 0);

    settings.setLocalWhisperModel(QStringLiteral("lab-b"));
    settings.setLocalWhisperModel(QStringLiteral("lab-b"));  // no change
    settings.setCorrectionModelId(QStringLiteral("lab-c"));
    // Three calls but two changes: the second "lab-b" equals the stored value and sets off no
    // reload.
    EXPECT_EQ(reloads, 2);
    // lab-b and lab-c are both cleared, which adds two reloads to the two before.
    lab.reset();  // both ids change
    EXPECT_EQ(reloads, 4);

    // The page's life bounds the reloads: once it is destroyed, a further change leaves the count
    // at 4.
    page.reset();
    settings.setLocalWhisperModel(QStringLiteral("lab-d"));
    EXPECT_EQ(reloads, 4);
}

TEST_F(LabTest, ThePageShowsFilesThatWentMissingWhenItAppears)
{
    write(path(QStringLiteral("in/tiny.bin")), kGgmlBytes);
    ASSERT_TRUE(import(Kind::whisper, path(QStringLiteral("in/tiny.bin"))));
    // The file is deleted without the lab's knowledge, after the list has already marked it as
    // present. Opening a page makes the list look at the disk again; the entry stays, but its row
    // no longer counts as downloaded.
    ASSERT_TRUE(QFile::remove(dataPath(QStringLiteral("models/ggml-lab-tiny.bin"))));
    auto page = openPage();
    EXPECT_EQ(lab.whisperModels().data(lab.whisperModels().index(0), LabModelList::IsDownloadedRole), false);
}

}  // namespace
}  // namespace parlendo::test
