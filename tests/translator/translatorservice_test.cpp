// The translation service over the real correction service with a scripted back end, and the
// model files in a temporary data folder.
#include "correction/correctionmodelstorage.h"
#include "correction/fake/fakecorrectionbackend.h"
#include "translator/translatorservice.h"
#include "translatortestenv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using Kind = TranslationOutcome::Kind;
using L = TranslatorLanguage;

// Checks how a translation request ends: which inputs are settled without a model, which reach it,
// and how its answer becomes an outcome. Each test calls start(), which stores pieces and the
// outcome in the fixture, then plays the model by answering the request pending in the fake back
// end. outcome() runs the event loop, since results are not delivered inside the call. Whether a
// model counts as ready depends on files the test creates under a temporary data folder, so tests
// that need one call installGguf() first.
const QString kModel = QStringLiteral("qwen2.5-1.5b-q4");
const QString kEnglishSentence = QStringLiteral("The weather is lovely today and we are going for a walk in the park.");
const QString kFrenchSentence =
    QStringLiteral("Il fait très beau aujourd'hui, nous allons nous promener dans le parc.");

// Leaves an empty file, creating its parent folders on the way; presence is enough because the
// fake back end does not load it. A failed ASSERT returns from this helper only, so the calling
// test carries on with the failure recorded.
void touchFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class TranslatorServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        // The fixture's members, both services included, are constructed before SetUp runs, so the
        // folder and the model id set here count only because they are read when a translation
        // starts.
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        m_env.settings.setCorrectionModelId(kModel);
        // A starting value that no test translates into under this spelling, so a stored target
        // shows up as a change to "Français".
        m_env.settings.setTranslationTargetLang(QStringLiteral("英文"));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldDataHome); }

    void installGguf() { touchFile(ggufModelPath(kModel)); }

    // Null until the correction service has asked the factory for a back end, so null also tells a
    // test that no model was needed.
    FakeCorrectionBackend *backend() const { return m_made.isEmpty() ? nullptr : m_made.last(); }

    // Starts a translation; the outcome lands in m_outcome once the event loop has run.
    void start(const QString &text, L source, L target)
    {
        // Clears the last outcome so that an old one cannot pass for the new one. The pieces are
        // not cleared and add up over several calls.
        m_outcome.reset();
        m_service.translate(
            text, source, target, [this](const QString &piece) { m_pieces.append(piece); },
            [this](const TranslationOutcome &outcome) { m_outcome = outcome; });
    }
    std::optional<TranslationOutcome> outcome()
    {
        // Delivers the queued outcome; the result stays empty if the service has not answered yet.
        QCoreApplication::processEvents();
        return m_outcome;
    }
    // A whole translation whose model answers `modelAnswer` after streaming it in two pieces.
    std::optional<TranslationOutcome> translateWith(const QString &text, L source, L target,
                                                    const std::optional<Result<QString>> &modelAnswer)
    {
        start(text, source, target);
        // Read before answering, while the request is still pending. Once an earlier case has
        // created the back end it stays non-null, so it is the pending list that tells whether
        // this call reached the model.
        m_modelAsked = backend() && !backend()->pending.isEmpty();
        if (modelAnswer && m_modelAsked) {
            FakeCorrectionBackend::Pending &request = backend()->pending.first();
            // Failed and empty answers stream nothing, so the outcome rests on the final answer
            // alone.
            if (modelAnswer->ok() && !modelAnswer->value().isEmpty()) {
                // "Hello" is streamed as "Hel" and "lo"; a three-letter answer such as "ein" gives
                // a full first piece and an empty second one.
                request.onChunk(modelAnswer->value().left(3));
                request.onChunk(modelAnswer->value().mid(3));
            }
            backend()->answer(*modelAnswer);
        }
        return outcome();
    }

    QTemporaryDir m_home;
    QByteArray m_oldDataHome;
    test::TranslatorTestEnv m_env;
    // Plain pointers to back ends owned by the correction service. Declared before that service
    // because its factory appends here.
    QList<FakeCorrectionBackend *> m_made;
    TextCorrectionService m_correction{m_env.settings, m_env.scheduler,
                                       [this](CorrectionBackend type, const QString &id) {
                                           auto made = std::make_unique<FakeCorrectionBackend>(type, id);
                                           // The pointer is noted before ownership passes to the
                                           // caller with the return.
                                           m_made.append(made.get());
                                           return made;
                                       },
                                       TextCorrectionService::storagePresence(false)};
    TranslatorService m_service{m_env.settings, m_correction};
    QStringList m_pieces;
    std::optional<TranslationOutcome> m_outcome;
    bool m_modelAsked = false;
};

TEST_F(TranslatorServiceTest, Outcomes)
{
    // With the model file in place, a case that skips the model does so because of its text or
    // languages, not because the model is missing.
    installGguf();
    struct Case {
        const char *name;
        QString text;
        L source;
        L target;
        // A failed Result still means the model is asked; only an empty optional means it is not.
        std::optional<Result<QString>> modelAnswer;  // nothing: no model call expected
        TranslationOutcome expected;
    };
    const Error failure = Error::make(QStringLiteral("llama.decode"), QStringLiteral("decode failed"));
    // "  hello  " from English to English comes back as "hello", so text is trimmed even when no
    // model runs. The echo case wraps the source sentence in blank lines and still counts as
    // unchanged, so the comparison ignores outer blanks.
    const QList<Case> cases{
        {"blanks and a newline", QStringLiteral("  \n "), L::french, L::autoDetect, {}, {Kind::emptyInput, {}}},
        {"no target", QStringLiteral("hello"), L::english, L::autoDetect, {}, {Kind::targetIsAuto, {}}},
        {"source equals target", QStringLiteral("  hello  "), L::english, L::english, {}, {Kind::translated, "hello"}},
        {"detected source equals target",
         kEnglishSentence,
         L::autoDetect,
         L::english,
         {},
         {Kind::translated, kEnglishSentence}},
        {"a translation, as returned",
         kFrenchSentence,
         L::autoDetect,
         L::english,
         Result<QString>(QStringLiteral("It is lovely")),
         {Kind::translated, "It is lovely"}},
        {"one letter goes to the model",
         QStringLiteral("a"),
         L::autoDetect,
         L::english,
         Result<QString>(QStringLiteral("ein")),
         {Kind::translated, "ein"}},
        {"a short word goes to the model",
         QStringLiteral("Bonjour"),
         L::autoDetect,
         L::english,
         Result<QString>(QStringLiteral("Hello")),
         {Kind::translated, "Hello"}},
        {"digits go to the model",
         QStringLiteral("12345"),
         L::autoDetect,
         L::english,
         Result<QString>(QStringLiteral("12,345")),
         {Kind::translated, "12,345"}},
        {"a failed generation",
         kFrenchSentence,
         L::french,
         L::english,
         Result<QString>(failure),
         {Kind::unchanged, {}}},
        {"an empty generation",
         kFrenchSentence,
         L::french,
         L::english,
         Result<QString>(QString()),
         {Kind::unchanged, {}}},
        {"an echo in blank lines",
         kFrenchSentence,
         L::french,
         L::english,
         Result<QString>(QStringLiteral("\n\n") + kFrenchSentence + QStringLiteral("\n\n")),
         {Kind::unchanged, {}}},
    };
    // The cases share one fixture, so the back end and the stored target carry over from one to
    // the next; the trace names the case that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translateWith(c.text, c.source, c.target, c.modelAnswer), c.expected);
        // Works both ways: it catches a needless model call as well as a missing one.
        EXPECT_EQ(m_modelAsked, c.modelAnswer.has_value());
    }
}

TEST_F(TranslatorServiceTest, TheModelGetsTheTrimmedTextAndPiecesArriveBeforeTheOutcome)
{
    installGguf();
    start(QStringLiteral("  Bonjour à tous  "), L::french, L::german);
    ASSERT_TRUE(backend());
    ASSERT_EQ(backend()->pending.size(), 1);
    EXPECT_EQ(backend()->pending.first().request.text, QStringLiteral("Bonjour à tous"));
    EXPECT_EQ(backend()->pending.first().request.mode, SessionMode::translate);
    backend()->pending.first().onChunk(QStringLiteral("Hallo "));
    backend()->pending.first().onChunk(QStringLiteral("zusammen"));
    backend()->answer(QStringLiteral("Hallo zusammen"));
    // Checked before outcome() runs the event loop, so the pieces must have reached the callback
    // by the time answer() returns.
    EXPECT_EQ(m_pieces, (QStringList{QStringLiteral("Hallo "), QStringLiteral("zusammen")}));
    EXPECT_EQ(outcome(), (TranslationOutcome{Kind::translated, QStringLiteral("Hallo zusammen")}));
}

TEST_F(TranslatorServiceTest, TheTargetIsStoredWhenTheModelIsAskedAndKeptAfterwards)
{
    installGguf();
    start(kEnglishSentence, L::autoDetect, L::french);
    ASSERT_TRUE(backend() && backend()->pending.size() == 1);
    // The request is still unanswered here, which pins the write to the moment of asking rather
    // than to a successful result.
    EXPECT_EQ(m_env.settings.translationTargetLang(), QStringLiteral("Français"));
    EXPECT_EQ(m_env.store.object(QStringLiteral("translation_target_lang")).toString(), QStringLiteral("Français"));
    backend()->answer(QStringLiteral("Il fait beau"));
    EXPECT_TRUE(outcome().has_value());
    EXPECT_EQ(m_env.settings.translationTargetLang(), QStringLiteral("Français"));
}

TEST_F(TranslatorServiceTest, EarlyExitsLeaveTheTargetSettingAlone)
{
    // SetUp has already written this key, so the test compares against a starting count instead of
    // zero.
    const int writesBefore = m_env.store.writeCount(QStringLiteral("translation_target_lang"));
    start(QStringLiteral(" "), L::autoDetect, L::french);  // empty
    EXPECT_EQ(outcome()->kind, Kind::emptyInput);
    start(QStringLiteral("hallo"), L::german, L::autoDetect);  // no target
    EXPECT_EQ(outcome()->kind, Kind::targetIsAuto);
    start(QStringLiteral("hallo"), L::german, L::german);  // nothing to do
    EXPECT_EQ(outcome()->kind, Kind::translated);
    // Passes the text and language checks and stops at the model check, because this test does not
    // call installGguf().
    start(kEnglishSentence, L::english, L::french);  // no model file
    EXPECT_EQ(outcome()->kind, Kind::modelNotReady);
    // The count also catches a write that was later put back, which the value check below would
    // miss.
    EXPECT_EQ(m_env.store.writeCount(QStringLiteral("translation_target_lang")), writesBefore);
    EXPECT_EQ(m_env.settings.translationTargetLang(), QStringLiteral("英文"));
    EXPECT_TRUE(m_made.isEmpty());
}

TEST_F(TranslatorServiceTest, AModelWithOnlyMlxFilesIsNotReady)
{
    // The model path is a folder in this layout, and touchFile creates it on the way to the config
    // file. The GGUF file stays absent, and that alone decides readiness.
    touchFile(mlxModelPath(kModel) + QStringLiteral("/config.json"));
    start(kEnglishSentence, L::english, L::french);
    EXPECT_EQ(outcome(), (TranslationOutcome{Kind::modelNotReady, {}}));
    EXPECT_TRUE(m_made.isEmpty());
}

TEST_F(TranslatorServiceTest, DisabledCorrectionStillTranslatesWithTheGgufFile)
{
    installGguf();
    m_env.settings.setCorrectionBackend(CorrectionBackend::disabled);
    start(kEnglishSentence, L::english, L::french);
    ASSERT_TRUE(backend());
    // The factory receives llamaCpp although the setting says disabled, so the translator picks
    // its back end apart from the correction switch.
    EXPECT_EQ(backend()->type, CorrectionBackend::llamaCpp);
}

TEST_F(TranslatorServiceTest, NoAnswerComesFromInsideTheCall)
{
    start(QString(), L::english, L::french);
    // Reads the member directly, because outcome() would run the event loop and hide the
    // difference. Empty text needs no model, which makes it the case most likely to answer too
    // early.
    EXPECT_FALSE(m_outcome.has_value());
    EXPECT_TRUE(outcome().has_value());
}

}  // namespace
}  // namespace parlendo
