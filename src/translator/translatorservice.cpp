/*
 * Answers the requests that need no model and passes the others to the correction service.
 * translate() checks the text and languages before the model's presence, and each early answer
 * goes through answerLater(), so the caller gets it from a later turn of the event loop. The
 * completion given to the correction service turns its plain result into an outcome.
 */
#include "translator/translatorservice.h"

#include "settings/asrsettings.h"
#include "translator/languagedetection.h"

namespace parlendo {

TranslatorService::TranslatorService(ASRSettings &settings, TextCorrectionService &correction,
                                     TextCorrectionService::ModelPresence presence, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_correction(correction),
      m_presence(std::move(presence))
{}

bool TranslatorService::isModelReady(const QString &id) const { return m_presence.gguf(id) || m_presence.mlx(id); }

void TranslatorService::answerLater(Completion done, TranslationOutcome outcome)
{
    // With this object as context, the queued call is dropped if the service is destroyed first.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); }, Qt::QueuedConnection);
}

void TranslatorService::translate(const QString &text, TranslatorLanguage source, TranslatorLanguage target,
                                  ChunkHandler onChunk, Completion done)
{
    using Kind = TranslationOutcome::Kind;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return answerLater(std::move(done), {Kind::emptyInput, {}});
    if (target == TranslatorLanguage::autoDetect)
        return answerLater(std::move(done), {Kind::targetIsAuto, {}});
    const TranslatorLanguage effectiveSource =
        source == TranslatorLanguage::autoDetect ? detectLanguage(trimmed) : source;
    // Comes before the model check, so text already in the target language is answered even when
    // no model is ready.
    if (effectiveSource == target)
        return answerLater(std::move(done), {Kind::translated, trimmed});
    if (!isModelReady(m_settings.correctionModelId()))
        return answerLater(std::move(done), {Kind::modelNotReady, {}});

    // Has to precede translateStream(), which isn't passed the target.
    if (m_settings.translationTargetLang() != rawValue(target))
        m_settings.setTranslationTargetLang(rawValue(target));
    m_correction.translateStream(trimmed, std::move(onChunk), [trimmed, done = std::move(done)](const QString &result) {
        // Both sides are trimmed, so "abc\n" returned for "abc" counts as an echo.
        if (result.trimmed() == trimmed)
            return done({Kind::unchanged, {}});
        done({Kind::translated, result});
    });
}

void TranslatorService::cancelGeneration() { m_correction.cancelGeneration(); }

}  // namespace parlendo
