// The translation service end to end on real llama.cpp with a tiny generated model whose output is
// fixed whatever the prompt.
#include "correction/correctionmodelstorage.h"
#include "correction/llamacorrectionbackend.h"
#include "awaitedanswer.h"
#include "tinymodels.h"
#include "translator/translatorservice.h"
#include "translatortestenv.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Runs one English to French translation through the real correction service and llama.cpp back
// end, using a tiny model generated on the spot. The data folder is redirected first, because the
// model is written to the correction models directory and later looked up by its id. The answer
// arrives through the event loop, and the model must be released before the folder and the
// environment go away.
TEST(TranslatorServiceOnLlama, PiecesJoinToTheFixedTextAndTheTargetIsStored)
{
    QTemporaryDir home;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString fixed = QStringLiteral("Il fait beau aujourd'hui et nous allons au parc");
    test::TinyLlamaOptions options;
    options.fixedText = fixed;
    options.fileName = QStringLiteral("tiny-translator.gguf");
    const Result<QString> model = test::generateTinyLlama(correctionModelsDirectory(), options);
    ASSERT_TRUE(model.ok()) << qPrintable(model.error().logText());
    {
        test::TranslatorTestEnv env;
        // The id is the generated file's name without its .gguf ending.
        env.settings.setCorrectionModelId(QStringLiteral("tiny-translator"));
        env.settings.setCorrectionBackend(CorrectionBackend::disabled);  // translation still runs
        TextCorrectionService correction(
            env.settings, env.scheduler,
            [](CorrectionBackend, const QString &id) {
                return std::make_unique<LlamaCorrectionBackend>(id, [] { return PromptSettings{}; });
            },
            TextCorrectionService::storagePresence(false));
        TranslatorService service(env.settings, correction);

        QStringList pieces;
        std::optional<TranslationOutcome> outcome;
        QObject answered;
        // The outcome callback renames this object, and the resulting signal ends the wait below.
        QSignalSpy spy(&answered, &QObject::objectNameChanged);
        service.translate(
            QStringLiteral("The weather is lovely today and we are going to the park."), TranslatorLanguage::english,
            TranslatorLanguage::french, [&](const QString &piece) { pieces.append(piece); },
            [&](const TranslationOutcome &o) {
                outcome = o;
                answered.setObjectName(QStringLiteral("done"));
            });
        // The outcome is tested first because the spy waits only for a new signal and would time
        // out if the answer had already come.
        ASSERT_TRUE(outcome || spy.wait(60000));
        EXPECT_EQ(outcome, (TranslationOutcome{TranslationOutcome::Kind::translated, fixed}));
        // Pieces may carry blanks at the outer ends, so the joined text is trimmed, while the
        // outcome has to match exactly.
        EXPECT_EQ(pieces.join(QString()).trimmed(), fixed);
        EXPECT_EQ(env.store.object(QStringLiteral("translation_target_lang")).toString(), QStringLiteral("Français"));
        correction.unload();
    }
    // The services are gone by now, but the model may be released later, so the event loop runs
    // until the count is zero.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return LlamaCorrectionBackend::heldModelCount() == 0; }, test::kAnswerTimeoutMs));
    qputenv("XDG_DATA_HOME", oldDataHome);
}

}  // namespace
}  // namespace parlendo
