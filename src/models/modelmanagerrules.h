#pragma once

#include "recognition/whispermodelcatalog.h"
#include "settings/correctionmodelinfo.h"
#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace parlendo {

class ThemeColors;

// The model manager's decisions, as functions of what the page shows: which models suit the
// recognition language, when to warn, what a row's action cell offers, which rows cannot be
// chosen, the engine cards' tags and the Whisper speed colours. Pure; any thread.

// The engines in card order, strongest first.
QList<ASRProviderType> modelManagerEngineOrder();
// The engine's id in the page ("qwen3ASR", "senseVoice", …) and back.
QString engineId(ASRProviderType provider);
std::optional<ASRProviderType> engineFromId(const QString &id);
QString correctionBackendId(CorrectionBackend backend);
std::optional<CorrectionBackend> correctionBackendFromId(const QString &id);

// The lower-case whisper code of a recognition-language id; an unknown id reads as "zh-CN".
QString recognitionLanguageCode(const QString &languageId);

// A Whisper model suits the language: an empty list suits all when recommended, none otherwise;
// else the list holds the code.
bool whisperSuitsLanguage(const WhisperModelInfo &model, const QString &code);
// The mismatch warning: the selected id names a catalogue model with a list that lacks the code.
bool whisperLanguageWarning(const std::vector<WhisperModelInfo> &catalogue, const QString &selectedId,
                            const QString &code);

bool correctionSuitsLanguage(const CorrectionModelInfo &model, const QString &code);
// Follows CorrectionModelInfo::find, so an id outside the catalogue reads as its fallback entry.
bool correctionLanguageWarning(const QString &selectedId, const QString &code);
// A row that cannot be chosen: MLX is the back end and the model has no MLX form.
bool isCorrectionRowUnavailable(CorrectionBackend backend, const CorrectionModelInfo &model);

enum class ModelAction { none, download, remove };
// The Whisper table's action cell.
ModelAction whisperAction(bool selected, bool present, bool downloading);
// The correction table's action cell.
ModelAction correctionAction(bool unavailable, bool selected, bool present, bool downloading);
QString modelActionId(ModelAction action);

// A fraction 0…1 as a whole percentage, cut towards zero (0.999 gives 99).
int wholePercent(double fraction);

struct QualityTag {
    QString label;
    QColor color;
};
// The tags of an engine's card in the interface locale. Without a system recogniser the apple
// card carries a single tag saying so.
QList<QualityTag> qualityTags(ASRProviderType provider, AppSupportedLocale locale, bool systemRecognizerAvailable);

// The colour of a Whisper catalogue speed word; empty (the secondary text colour) for any other.
QColor speedColor(const QString &speedWord, const ThemeColors &colors);

}  // namespace parlendo
