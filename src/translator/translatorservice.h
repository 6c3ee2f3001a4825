#pragma once

#include "correction/textcorrectionservice.h"
#include "translator/translatorlanguage.h"

#include <QObject>
#include <QString>

#include <functional>

namespace parlendo {

class ASRSettings;

// The result of one translation.
struct TranslationOutcome {
    enum class Kind {
        translated,     // text: the model's translation as returned, or the trimmed input when source = target
        emptyInput,     // nothing left after trimming
        modelNotReady,  // the selected correction model has no usable file
        targetIsAuto,   // no target language chosen
        unchanged,      // the model gave back nothing new: failed, empty, or an echo of the input
    };
    Kind kind = Kind::unchanged;
    QString text;

    friend bool operator==(const TranslationOutcome &, const TranslationOutcome &) = default;
};

// Between the translator's views and the correction service: screens out what needs no model
// (empty input, no target, source equal to target), checks that the selected correction model is
// present, hands the target to the correction service through the settings
// ("translation_target_lang", kept afterwards: it is also the dictation's translation target) and
// streams the translation back.
//
// Presence is the correction service's storage test with the MLX runtime absent, so a model with
// only MLX files is not ready here. Every answer comes on the GUI thread, never from inside the
// call; pieces come before the answer. Nothing fails towards the caller. GUI thread only; the
// references must outlive the service.
class TranslatorService final : public QObject {
    Q_OBJECT
public:
    using ChunkHandler = std::function<void(const QString &piece)>;
    using Completion = std::function<void(const TranslationOutcome &outcome)>;

    TranslatorService(ASRSettings &settings, TextCorrectionService &correction,
                      TextCorrectionService::ModelPresence presence = TextCorrectionService::storagePresence(false),
                      QObject *parent = nullptr);

    void translate(const QString &text, TranslatorLanguage source, TranslatorLanguage target, ChunkHandler onChunk,
                   Completion done);
    // Stops the running generation of the correction service's back end, if any.
    void cancelGeneration();
    // Whether the model `id` has a file the translator can run.
    bool isModelReady(const QString &id) const;

private:
    void answerLater(Completion done, TranslationOutcome outcome);

    ASRSettings &m_settings;
    TextCorrectionService &m_correction;
    TextCorrectionService::ModelPresence m_presence;
};

}  // namespace parlendo
