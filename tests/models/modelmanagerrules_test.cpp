// The model manager's decisions: language fit and warnings, action cells, unavailable rows,
// percentages, tags and speed colours; and the page model's engine choice over files in a
// temporary data folder.
#include "modelmanagertestenv.h"
#include "models/modelmanagerrules.h"
#include "settings/localization.h"

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

const QString S(const char *text) { return QString::fromUtf8(text); }

// Fills in only the fields that matter for language fit and leaves the rest at their defaults.
WhisperModelInfo whisperModel(const QString &id, bool recommended, QStringList languages)
{
    WhisperModelInfo model;
    model.id = id;
    model.recommended = recommended;
    model.suitableLanguages = std::move(languages);
    return model;
}

TEST(ModelManagerRules, WhisperFitAndWarning)
{
    // The four entries cover each pairing of recommended or not with a language list or none, so
    // the effect of either can be seen apart from the other.
    const std::vector<WhisperModelInfo> catalogue{
        whisperModel(S("plain"), false, {}), whisperModel(S("liked"), true, {}),
        whisperModel(S("zh-only"), true, {S("zh"), S("auto")}), whisperModel(S("zh-en"), false, {S("zh"), S("en")})};
    struct Case {
        const char *name;
        const char *languageId;
        const char *selected;
        // In catalogue order: plain, liked, zh-only, zh-en.
        QList<bool> suits;  // per catalogue entry
        bool warning;
    };
    // An entry without a language list suits a language only if it is recommended: "plain" is
    // false and "liked" true in every row. With a list, the list alone decides. For en-US, zh-only
    // lists zh and auto and so does not suit, while zh-en does although it is not recommended. The
    // warning follows the chosen entry's list, so "plain" never warns even though it does not
    // suit.
    const Case cases[] = {
        {"auto", "auto", "zh-en", {false, true, true, false}, true},
        {"chinese", "zh-CN", "zh-en", {false, true, true, true}, false},
        {"english", "en-US", "zh-only", {false, true, false, true}, true},
        {"unknown id reads as zh-CN", "xx-XX", "zh-only", {false, true, true, true}, false},
        {"empty list never warns", "en-US", "plain", {false, true, false, true}, false},
        {"a lab id selects no row and never warns", "en-US", "lab-1234", {false, true, false, true}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reduces the recognition language to the code the lists use, such as en for en-US. An
        // unknown id becomes zh.
        const QString code = recognitionLanguageCode(S(c.languageId));
        for (size_t i = 0; i < catalogue.size(); ++i)
            EXPECT_EQ(whisperSuitsLanguage(catalogue[i], code), c.suits[int(i)]) << catalogue[i].id.toStdString();
        EXPECT_EQ(whisperLanguageWarning(catalogue, S(c.selected), code), c.warning);
    }
}

TEST(ModelManagerRules, CorrectionFitAndWarning)
{
    struct Case {
        const char *name;
        const char *languageId;
        const char *selected;
        QStringList fitting;
        bool warning;
    };
    // Kept in catalogue order, because the fitting ids are collected in that order and the two
    // lists are compared as wholes.
    const QStringList qwen{S("qwen2.5-0.5b-q4"), S("qwen2.5-0.5b-q8"), S("qwen2.5-1.5b-q4"),
                           S("qwen2.5-1.5b-q8"), S("qwen2.5-3b-q4"),   S("qwen2.5-3b-q8")};
    // An empty fitting list means that the list is not checked for that case, not that no model
    // fits. With en-GB, llama-3.2-3b-q4 gives no warning although the list is empty.
    const Case cases[] = {
        {"japanese", "ja-JP", "qwen2.5-1.5b-q4", {S("gemma-2-2b-jpn-q4")}, true},
        {"korean", "ko-KR", "qwen2.5-1.5b-q4", qwen + QStringList{S("eurollm-1.7b-q4")}, false},
        {"auto", "auto", "llama-3.2-3b-q4", {}, true},
        {"british english", "en-GB", "llama-3.2-3b-q4", {}, false},
        {"an id outside the catalogue reads as qwen2.5-1.5b-q4", "en-GB", "lab-42", {}, true},
        {"… which suits Chinese", "zh-CN", "", qwen, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = recognitionLanguageCode(S(c.languageId));
        EXPECT_EQ(correctionLanguageWarning(S(c.selected), code), c.warning);
        // The warning has been checked by now; only the comparison of lists is skipped.
        if (c.fitting.isEmpty())
            continue;
        QStringList fitting;
        for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
            if (correctionSuitsLanguage(model, code))
                fitting.append(model.id);
        }
        EXPECT_EQ(fitting, c.fitting);
    }
    // English is checked for the Llama models alone, so other models that fit English do not
    // affect this test.
    QStringList english;
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
        if (correctionSuitsLanguage(model, S("en")) && model.id.startsWith(S("llama")))
            english.append(model.id);
    }
    EXPECT_EQ(english, (QStringList{S("llama-3.2-1b-q4"), S("llama-3.2-3b-q4")}));
}

TEST(ModelManagerRules, ActionCells)
{
    struct Case {
        bool unavailable, selected, present, downloading;
        ModelAction whisper, correction;
    };
    using A = ModelAction;
    // A row that is not chosen offers nothing. A chosen one offers removal if its file is present,
    // even while downloading, and a download if it is missing and none is running. Only correction
    // models can be unavailable, and that overrides the rest: with unavailable, chosen and
    // missing, Whisper gives download and correction gives none.
    const Case cases[] = {
        {false, false, true, false, A::none, A::none},   {false, true, true, false, A::remove, A::remove},
        {false, true, true, true, A::remove, A::remove}, {false, true, false, false, A::download, A::download},
        {false, true, false, true, A::none, A::none},    {true, true, false, false, A::download, A::none},
        {true, true, true, false, A::remove, A::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unavailable << c.selected << c.present << c.downloading);
        EXPECT_EQ(whisperAction(c.selected, c.present, c.downloading), c.whisper);
        EXPECT_EQ(correctionAction(c.unavailable, c.selected, c.present, c.downloading), c.correction);
    }
}

TEST(ModelManagerRules, PercentagesAreCutTowardsZero)
{
    // Rounding would give 100 here and show a download as complete before it is. Likewise 0.015 is
    // 1.5 percent and gives 1, not 2.
    EXPECT_EQ(wholePercent(0.999), 99);
    EXPECT_EQ(wholePercent(1.0), 100);
    EXPECT_EQ(wholePercent(0.0), 0);
    EXPECT_EQ(wholePercent(0.015), 1);
}

TEST(ModelManagerRules, TagsInTwoLocales)
{
    // Keeps the labels in the order of the tags, so the comparisons below check order as well as
    // wording. The last argument says whether the system recognizer is there, which matters for
    // the Apple engine.
    const auto labels = [](ASRProviderType provider, AppSupportedLocale locale, bool recognizer = true) {
        QStringList list;
        for (const QualityTag &tag : qualityTags(provider, locale, recognizer))
            list.append(tag.label);
        return list;
    };
    EXPECT_EQ(labels(ASRProviderType::senseVoice, AppSupportedLocale::en),
              (QStringList{S("Ultra fast"), S("High accuracy"), S("5 languages")}));
    EXPECT_EQ(labels(ASRProviderType::senseVoice, AppSupportedLocale::zhHans),
              (QStringList{S("极速"), S("高精度"), S("5 种语言")}));
    EXPECT_EQ(labels(ASRProviderType::qwen3ASR, AppSupportedLocale::zhHans).last(), S("ONNX"));
    EXPECT_EQ(labels(ASRProviderType::qwen3ASR, AppSupportedLocale::en).last(), S("ONNX"));
    EXPECT_EQ(labels(ASRProviderType::apple, AppSupportedLocale::en).size(), 2);
    EXPECT_EQ(labels(ASRProviderType::whisperLocal, AppSupportedLocale::en).size(), 2);
    // Without a recognizer, the two usual Apple tags give way to a single one that says so.
    EXPECT_EQ(labels(ASRProviderType::apple, AppSupportedLocale::en, false),
              (QStringList{localizedText(S("models.tag.unavailable_here"), AppSupportedLocale::en)}));
}

using ModelManagerPageTest = ModelManagerTest;

// The speed words are matched in Chinese, as the first five checks show. An English word or an
// empty string gives an invalid colour, which callers can test with isValid().
TEST_F(ModelManagerPageTest, SpeedColours)
{
    const ThemeColors &colors = rig->colors;
    EXPECT_EQ(speedColor(S("极快"), colors), colors.teal());
    EXPECT_EQ(speedColor(S("很快"), colors), colors.teal());
    EXPECT_EQ(speedColor(S("较快"), colors), colors.blue());
    EXPECT_EQ(speedColor(S("适中"), colors), colors.warning());
    // QColor stores alpha as an integer, so 0.8 comes back only approximately.
    EXPECT_NEAR(speedColor(S("较慢"), colors).alphaF(), 0.8, 0.01);
    EXPECT_FALSE(speedColor(S("Fast"), colors).isValid());
    EXPECT_FALSE(speedColor(QString(), colors).isValid());
}

// ---- The page model ----

QVariantMap rowOf(const QVariantList &rows, const QString &id)
{
    // An id without a row gives an empty map, whose values read as false or an empty string. A
    // check that expects true or a given text therefore also proves that the row exists.
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("id")).toString() == id)
            return row.toMap();
    }
    return {};
}

// Each case starts from an empty data folder, creates its files and then chooses the engine on a
// new page. The alert must appear exactly when a file the engine needs is missing, and the choice
// must be stored even then.
TEST_F(ModelManagerPageTest, ReadinessAndTheParaformerPunctuationRulePerEngine)
{
    struct Case {
        const char *engine;
        QStringList files;  // in the data folder
        bool punctuationBefore;
        bool alert;
        bool punctuationAfter;
    };
    const QString qwen = QFileInfo(Qwen3ASRService::defaultModelFolder()).fileName() + QLatin1Char('/');
    QStringList qwenFiles;
    // Taken from the service's own list, so the cases stay right if the set of files changes.
    for (const QString &name : Qwen3ASRService::modelFiles())
        qwenFiles.append(S("huggingface/sherpa-onnx/") + qwen + name);
    const QString punct = S("punctuation/model.onnx");
    // Choosing Paraformer switches punctuation on when the punctuation model is present, even if
    // Paraformer's own files are missing. SenseVoice with the same file leaves the setting off.
    // One missing file is enough for the alert: SenseVoice without tokens.txt, or Qwen3-ASR
    // without its first file.
    const Case cases[] = {
        {"apple", {}, false, false, false},
        {"whisperLocal", {}, false, true, false},
        {"whisperLocal", {S("models/ggml-base.bin")}, false, false, false},
        {"senseVoice", {S("sensevoice/model.int8.onnx")}, false, true, false},
        {"senseVoice", {S("sensevoice/model.int8.onnx"), S("sensevoice/tokens.txt")}, false, false, false},
        {"paraformer", {punct}, false, true, true},
        {"paraformer", {S("paraformer/model.int8.onnx"), S("paraformer/tokens.txt")}, false, false, false},
        {"paraformer", {S("paraformer/model.int8.onnx"), S("paraformer/tokens.txt"), punct}, true, false, true},
        {"senseVoice", {S("sensevoice/model.int8.onnx"), S("sensevoice/tokens.txt"), punct}, false, false, false},
        {"qwen3ASR", qwenFiles.mid(1), false, true, false},
        {"qwen3ASR", qwenFiles, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine << " " << c.files.join(S(",")).toStdString());
        // An empty name stands for the data folder itself. It is removed so that files from the
        // previous case cannot make an engine look ready.
        QDir(dataFile({})).removeRecursively();
        for (const QString &file : c.files)
            touch(file);
        // Whisper is ready only if the chosen model's file is there, and "base" matches the
        // ggml-base.bin in the table.
        rig->settings.setLocalWhisperModel(S("base"));
        rig->settings.setPunctuationEnabled(c.punctuationBefore);
        // Says that the system recognizer is available; without it the page would refuse to choose
        // "apple".
        const auto page = rig->makePage(true);
        page->selectEngine(S(c.engine));
        EXPECT_EQ(page->showModelNotReadyAlert(), c.alert);
        EXPECT_EQ(page->selectedEngine(), S(c.engine));
        EXPECT_EQ(engineId(rig->settings.provider()), S(c.engine));
        EXPECT_EQ(rig->settings.punctuationEnabled(), c.punctuationAfter);
    }
}

TEST_F(ModelManagerPageTest, AppleWithoutASystemRecognizerIsDisabledButAStoredChoiceStaysSelected)
{
    // Stored before the page is made, so the page meets an engine it would not let the user
    // choose.
    rig->settings.setProvider(ASRProviderType::apple);
    const auto page = rig->makePage(false);
    const QVariantMap apple = rowOf(page->engines(), S("apple"));
    EXPECT_FALSE(apple.value(S("enabled")).toBool());
    EXPECT_TRUE(apple.value(S("selected")).toBool());
    EXPECT_EQ(apple.value(S("tags")).toList().size(), 1);
    // Moves away from Apple and tries to go back. A stored choice is kept, but a new one is
    // refused, so SenseVoice stays chosen.
    page->selectEngine(S("senseVoice"));
    page->selectEngine(S("apple"));
    EXPECT_EQ(page->selectedEngine(), S("senseVoice"));
    EXPECT_EQ(page->engines().size(), 5);
    EXPECT_EQ(page->engines().first().toMap().value(S("id")).toString(), S("qwen3ASR"));
}

// A model without an MLX version keeps its row, but with a dash for its size and no action, and
// choosing it changes nothing. Whether it is unavailable depends on the back end, so the mark goes
// away under llama.cpp.
TEST_F(ModelManagerPageTest, RowsUnderAppleMlx)
{
    rig->settings.setCorrectionBackend(CorrectionBackend::appleMlx);
    rig->settings.setCorrectionModelId(S("qwen2.5-1.5b-q4"));
    touch(S("correction-models/mlx-qwen2.5-1.5b-q4/config.json"));
    const auto page = rig->makePage(false, true);
    const QVariantList rows = page->correctionRows();
    ASSERT_EQ(rows.size(), 10);
    const QVariantMap euro = rowOf(rows, S("eurollm-1.7b-q4"));
    EXPECT_TRUE(euro.value(S("unavailable")).toBool());
    EXPECT_EQ(euro.value(S("size")).toString(), S("—"));
    EXPECT_EQ(euro.value(S("action")).toString(), S("none"));
    page->selectCorrectionModel(S("eurollm-1.7b-q4"));
    EXPECT_EQ(page->correctionModelId(), S("qwen2.5-1.5b-q4"));
    const QVariantMap chosen = rowOf(page->correctionRows(), S("qwen2.5-1.5b-q4"));
    EXPECT_TRUE(chosen.value(S("present")).toBool());
    EXPECT_EQ(chosen.value(S("action")).toString(), S("delete"));

    page->selectCorrectionBackend(S("llamaCpp"));
    EXPECT_FALSE(rowOf(page->correctionRows(), S("eurollm-1.7b-q4")).value(S("unavailable")).toBool());
    // The stored folder is in MLX format and does not count for llama.cpp, so the same id goes
    // from "delete" to "download".
    EXPECT_EQ(rowOf(page->correctionRows(), S("qwen2.5-1.5b-q4")).value(S("action")).toString(), S("download"));
    EXPECT_EQ(rig->settings.correctionBackend(), CorrectionBackend::llamaCpp);
}

// As with the Apple engine, a stored choice that cannot be used stays selected on a disabled card
// and its table is still filled, but once the user has left it the page does not let them return.
TEST_F(ModelManagerPageTest, WithoutTheMlxRuntimeTheMlxCardIsDisabledAndAStoredMlxKeepsItsRows)
{
    rig->settings.setCorrectionBackend(CorrectionBackend::appleMlx);
    const auto page = rig->makePage(false, false);
    const QVariantMap mlx = rowOf(page->correctionBackends(), S("appleMlx"));
    EXPECT_FALSE(mlx.value(S("enabled")).toBool());
    EXPECT_TRUE(mlx.value(S("selected")).toBool());
    // The expected text is looked up in the locale that the settings resolve to, so the check does
    // not depend on the system language.
    EXPECT_EQ(mlx.value(S("subtitle")).toString(),
              localizedText(S("models.mlx_unavailable"), resolvedLocale(rig->settings.interfaceLanguage())));
    EXPECT_EQ(page->correctionRows().size(), 10);
    page->selectCorrectionBackend(S("llamaCpp"));
    page->selectCorrectionBackend(S("appleMlx"));
    EXPECT_EQ(page->correctionBackend(), S("llamaCpp"));
}

TEST_F(ModelManagerPageTest, AReopenedPageReadsTheSettingsAgain)
{
    rig->settings.setLocalWhisperModel(S("small"));
    touch(S("models/ggml-small.bin"));
    auto page = rig->makePage();
    EXPECT_TRUE(page->whisperModelDownloaded());
    page->selectWhisperModel(S("tiny"));
    page->selectCorrectionBackend(S("llamaCpp"));
    page->selectCorrectionModel(S("llama-3.2-1b-q4"));
    // The new page is built before the assignment destroys the old one. The choices must therefore
    // be in the settings as soon as they are made, not written when a page closes.
    page = rig->makePage();
    EXPECT_EQ(page->localModelId(), S("tiny"));
    // The new choice "tiny" has no file, so readiness must follow the chosen model and not the
    // file of "small" that is still there.
    EXPECT_FALSE(page->whisperModelDownloaded());
    EXPECT_EQ(page->correctionBackend(), S("llamaCpp"));
    EXPECT_EQ(page->correctionModelId(), S("llama-3.2-1b-q4"));
    EXPECT_EQ(rowOf(page->whisperRows(), S("tiny")).value(S("action")).toString(), S("download"));
    // Its file is present, but the row is no longer the chosen one, so it offers no deletion.
    EXPECT_EQ(rowOf(page->whisperRows(), S("small")).value(S("action")).toString(), S("none"));
}

}  // namespace
}  // namespace parlendo::test
