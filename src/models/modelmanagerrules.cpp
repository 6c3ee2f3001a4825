/*
 * Decides what the model manager page shows, by stateless lookups and small predicates. Two tables
 * tie engines and correction back ends to their page ids, and both directions of each conversion
 * scan the same table, so they cannot drift apart. The suitability and warning checks compare a
 * language code with a model's own list, and recognitionLanguageCode supplies that code in the
 * form they compare. The correction table's action reuses the Whisper one behind an extra guard.
 */
#include "models/modelmanagerrules.h"

#include "settings/localization.h"
#include "settings/recognitionlanguage.h"
#include "settings/themecolors.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace parlendo {

namespace {

// The order of the rows is the card order, because modelManagerEngineOrder walks this table from
// top to bottom; moving a row moves its card. An engine left out of it has an empty id and no
// card.
constexpr std::pair<ASRProviderType, const char *> kEngines[] = {
    {ASRProviderType::qwen3ASR, "qwen3ASR"},     {ASRProviderType::senseVoice, "senseVoice"},
    {ASRProviderType::paraformer, "paraformer"}, {ASRProviderType::whisperLocal, "whisperLocal"},
    {ASRProviderType::apple, "apple"},
};

constexpr std::pair<CorrectionBackend, const char *> kBackends[] = {
    {CorrectionBackend::disabled, "disabled"},
    {CorrectionBackend::llamaCpp, "llamaCpp"},
    {CorrectionBackend::appleMlx, "appleMlx"},
};

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// Returns the id of the first row holding the value, or a null QString when no row does, so a
// caller can test the result with isEmpty().
template <typename Value, size_t N>
QString idIn(const std::pair<Value, const char *> (&table)[N], Value value)
{
    for (const auto &[entry, id] : table) {
        if (entry == value)
            return QLatin1String(id);
    }
    return {};
}

// The match is exact and case-sensitive: "whisperLocal" finds its row, "whisperlocal" gives
// nullopt.
template <typename Value, size_t N>
std::optional<Value> valueIn(const std::pair<Value, const char *> (&table)[N], const QString &id)
{
    for (const auto &[entry, name] : table) {
        if (id == QLatin1String(name))
            return entry;
    }
    return std::nullopt;
}

}  // namespace

QList<ASRProviderType> modelManagerEngineOrder()
{
    QList<ASRProviderType> order;
    for (const auto &[provider, id] : kEngines)
        order.append(provider);
    return order;
}

QString engineId(ASRProviderType provider) { return idIn(kEngines, provider); }
std::optional<ASRProviderType> engineFromId(const QString &id) { return valueIn(kEngines, id); }
QString correctionBackendId(CorrectionBackend backend) { return idIn(kBackends, backend); }
std::optional<CorrectionBackend> correctionBackendFromId(const QString &id) { return valueIn(kBackends, id); }

// The suitability checks use a case-sensitive contains(), so the code is lowered here and the
// models' lists must hold lower-case codes too.
QString recognitionLanguageCode(const QString &languageId)
{
    return RecognitionLanguage::find(languageId).whisperCode.toLower();
}

bool whisperSuitsLanguage(const WhisperModelInfo &model, const QString &code)
{
    if (model.suitableLanguages.isEmpty())
        return model.recommended;
    return model.suitableLanguages.contains(code);
}

bool whisperLanguageWarning(const std::vector<WhisperModelInfo> &catalogue, const QString &selectedId,
                            const QString &code)
{
    // An id that is not in the catalogue ends at end() and gives no warning. Neither does an empty
    // list, even where whisperSuitsLanguage would answer false because the model is not
    // recommended.
    const auto selected = std::find_if(catalogue.begin(), catalogue.end(),
                                       [&](const WhisperModelInfo &model) { return model.id == selectedId; });
    if (selected == catalogue.end() || selected->suitableLanguages.isEmpty())
        return false;
    return !selected->suitableLanguages.contains(code);
}

// Unlike the Whisper rule, an empty list here suits every language, with no look at a
// recommendation.
bool correctionSuitsLanguage(const CorrectionModelInfo &model, const QString &code)
{
    return model.suitableLanguages.isEmpty() || model.suitableLanguages.contains(code);
}

bool correctionLanguageWarning(const QString &selectedId, const QString &code)
{
    const CorrectionModelInfo model = CorrectionModelInfo::find(selectedId);
    return !model.suitableLanguages.isEmpty() && !model.suitableLanguages.contains(code);
}

bool isCorrectionRowUnavailable(CorrectionBackend backend, const CorrectionModelInfo &model)
{
    return backend == CorrectionBackend::appleMlx && !model.supportsMLX;
}

// Presence is tested before the download state, so a selected model that is on disk offers remove
// even while downloading is true. A selected model that is absent offers download, until a
// download runs and the cell goes empty. Rows that are not selected offer nothing.
ModelAction whisperAction(bool selected, bool present, bool downloading)
{
    if (!selected)
        return ModelAction::none;
    if (present)
        return ModelAction::remove;
    return downloading ? ModelAction::none : ModelAction::download;
}

ModelAction correctionAction(bool unavailable, bool selected, bool present, bool downloading)
{
    if (unavailable)
        return ModelAction::none;
    return whisperAction(selected, present, downloading);
}

QString modelActionId(ModelAction action)
{
    switch (action) {
    case ModelAction::download:
        return QStringLiteral("download");
    case ModelAction::remove:
        // The id differs from the enumerator's name: remove reads as "delete" in the page.
        return QStringLiteral("delete");
    case ModelAction::none:
        break;
    }
    return QStringLiteral("none");
}

// The clamp comes before the scaling, so 1.7 gives 100 and -0.2 gives 0.
int wholePercent(double fraction) { return int(std::trunc(std::clamp(fraction, 0.0, 1.0) * 100.0)); }

QList<QualityTag> qualityTags(ASRProviderType provider, AppSupportedLocale locale, bool systemRecognizerAvailable)
{
    // The label is translated when the tag is built, so a list made before a change of locale
    // keeps its old language and has to be asked for again.
    const auto tag = [locale](const char *key, QColor color) {
        return QualityTag{localizedText(QString::fromLatin1(key), locale), color};
    };
    // The switch has no default; a provider value without a case falls through to the empty list
    // at the end.
    switch (provider) {
    case ASRProviderType::apple:
        if (!systemRecognizerAvailable)
            return {tag("models.tag.unavailable_here", rgb(0.56, 0.56, 0.58))};
        return {tag("models.tag.no_download", rgb(1.00, 0.58, 0.00)),
                tag("models.tag.realtime_streaming", rgb(0.19, 0.69, 0.79))};
    case ASRProviderType::whisperLocal:
        return {tag("models.tag.highest_accuracy", rgb(0.20, 0.78, 0.35)),
                tag("models.tag.all_languages", rgb(0.00, 0.48, 1.00))};
    case ASRProviderType::senseVoice:
        return {tag("models.tag.ultra_fast", rgb(0.20, 0.78, 0.35)),
                tag("models.tag.high_accuracy", rgb(0.20, 0.60, 1.00)),
                tag("models.tag.five_languages", rgb(0.35, 0.34, 0.84))};
    case ASRProviderType::paraformer:
        return {tag("models.tag.ultra_fast", rgb(0.20, 0.78, 0.35)),
                tag("models.tag.chinese_accurate", rgb(0.95, 0.45, 0.10)),
                tag("models.tag.chinese_optimized", rgb(0.55, 0.34, 0.84))};
    case ASRProviderType::qwen3ASR:
        // Runs on ONNX Runtime here, so the runtime tag names it; a literal in every language.
        return {tag("models.tag.high_accuracy", rgb(0.20, 0.60, 1.00)),
                tag("models.tag.52_languages", rgb(0.55, 0.20, 0.90)),
                QualityTag{QStringLiteral("ONNX"), rgb(0.20, 0.78, 0.35)}};
    }
    return {};
}

// The words are compared as whole strings with the catalogue's own Chinese text, so a translated
// word would match nothing and give the invalid QColor that stands for "no colour".
QColor speedColor(const QString &speedWord, const ThemeColors &colors)
{
    if (speedWord == QStringLiteral("极快") || speedWord == QStringLiteral("很快"))
        return colors.teal();
    if (speedWord == QStringLiteral("较快"))
        return colors.blue();
    if (speedWord == QStringLiteral("适中"))
        return colors.warning();
    if (speedWord == QStringLiteral("较慢")) {
        // A copy is taken, so the lower alpha stays out of the theme's own green.
        QColor green = colors.green();
        green.setAlphaF(0.8f);
        return green;
    }
    return {};
}

}  // namespace parlendo
