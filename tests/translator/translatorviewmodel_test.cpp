// The translator view's model on the real translation and correction services, a scripted back
// end, the in-memory clipboard and the virtual clock.
#include "settings/localization.h"
#include "translatorviewrig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;
using ErrorKind = TranslatorViewModel::ErrorKind;
using L = TranslatorLanguage;

// The static is defined in the header included above, so it is initialized before this copy of it.
const QString kModel = test::TranslatorViewRig::kModel;
const QString kFrench = QStringLiteral("Il fait très beau aujourd'hui, nous allons nous promener dans le parc.");
// The same failure serves several cases: what it shows depends on whether the run is still the
// current one and whether a piece arrived before it.
const Error kCancelled = Error::make(QStringLiteral("cancelled"), QStringLiteral("generation cancelled"));

// The tests drive one lazily built view model and play the back end themselves. A request lands in
// m_generations, and the test then streams pieces into it and answers it by index, while the
// counters record which hooks the model called.
class TranslatorViewModelTest : public testing::Test {
protected:
    // The hooks write to counters declared after m_model, which would be gone before it in the
    // fixture's destructor. Ending the model here keeps the counters and the rig alive until it is
    // gone.
    void TearDown() override { m_model.reset(); }

    // Builds the model on the first call and returns the same one afterwards, so `style` counts
    // only on the call that builds it. After m_model.reset() the next call builds a new model from
    // the settings as they are then.
    TranslatorViewModel &model(TranslatorViewModel::Style style = TranslatorViewModel::Style::floating)
    {
        if (!m_model) {
            TranslatorViewModel::Hooks hooks;
            hooks.contentChanged = [this] { ++m_contentChanges; };
            hooks.close = [this] { ++m_closes; };
            hooks.revealMainWindow = [this] { ++m_reveals; };
            hooks.hotkeyChanged = [this] { ++m_hotkeyUpdates; };
            m_model = std::make_unique<TranslatorViewModel>(style, m_rig.services(), hooks);
        }
        return *m_model;
    }

    // `n` is the request's place in m_generations, counted from 0. Nothing checks it, so a test
    // makes sure that the request exists first.
    void stream(int n, const QString &piece) { m_rig.stream(n, piece); }
    void answer(int n, Result<QString> result) { m_rig.answer(n, std::move(result)); }
    // Early answers of the translation service come on the next turn of the event loop.
    void settle() { QCoreApplication::processEvents(); }
    // The count belongs to the back end object, so a newly made back end starts again at 0.
    int cancelCalls() const { return m_rig.backend()->cancelCalls; }

    // Starts a run of `text` through Return and checks that it reached the back end.
    void startRun(const QString &text)
    {
        model().setInputText(text);
        // Taken after the text is set, so the check below counts what translate() alone adds.
        // ASSERT_EQ needs a function that returns void, which is why this helper returns nothing.
        const qsizetype before = m_generations.size();
        model().translate();
        ASSERT_EQ(m_generations.size(), before + 1);
    }

    // Must stay the first member: the references below bind to parts of the rig while the fixture
    // is being built.
    test::TranslatorViewRig m_rig;
    test::TranslatorTestEnv &m_env = m_rig.env;
    QList<FakeCorrectionBackend::Pending> &m_generations = m_rig.generations;
    FakeClipboard &m_clipboard = m_rig.clipboard;
    AppNotifier &m_notifier = m_rig.notifier;
    std::unique_ptr<TranslatorViewModel> m_model;
    int m_contentChanges = 0;
    int m_closes = 0;
    int m_reveals = 0;
    int m_hotkeyUpdates = 0;
};

// Each case sets the languages and the model file, starts one run and compares the output and the
// error card once the run has ended.
TEST_F(TranslatorViewModelTest, RunOutcomes)
{
    struct Case {
        const char *name;
        QString input;
        QString source;
        QString target;
        bool modelFile;
        QStringList pieces;  // streamed before the answer
        // Empty means that the run must end without reaching the back end, which the loop checks
        // through the number of new requests.
        std::optional<Result<QString>> modelAnswer;
        QString output;
        ErrorKind error;
    };
    const QList<Case> cases{
        {"a translation replaces what streamed",
         kFrench,
         "auto",
         "英文",
         true,
         {"It is ", "fine"},
         Result<QString>(QStringLiteral("It is fine.")),
         "It is fine.",
         ErrorKind::none},
        {"no target shows the trimmed input",
         QStringLiteral(" hallo "),
         "auto",
         "auto",
         true,
         {},
         {},
         "hallo",
         ErrorKind::none},
        {"source equals target shows the trimmed input",
         QStringLiteral("  hello  "),
         "英文",
         "英文",
         false,
         {},
         {},
         "hello",
         ErrorKind::none},
        {"no model file", kFrench, "auto", "英文", false, {}, {}, "", ErrorKind::modelNotReady},
        {"a failure after pieces keeps them, untrimmed",
         kFrench,
         "auto",
         "英文",
         true,
         {" It is"},
         Result<QString>(kCancelled),
         " It is",
         ErrorKind::none},
        {"a failure before any piece",
         kFrench,
         "auto",
         "英文",
         true,
         {},
         Result<QString>(kCancelled),
         "",
         ErrorKind::backendFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model carries no output or error card over from the case before and takes up the
        // languages written next.
        m_model.reset();
        m_env.settings.setTranslatorSourceLang(c.source);
        m_env.settings.setTranslationTargetLang(c.target);
        // The rig has put the file there, so a case without a model has to delete it. The case
        // with equal languages does so too and expects no error, which shows that this path needs
        // no model.
        if (!c.modelFile)
            QFile::remove(ggufModelPath(kModel));
        model().setInputText(c.input);
        // The list is not cleared between cases, so the index has to be taken anew: the first case
        // gets request 0, the next three add none, and the two failures get requests 1 and 2.
        const qsizetype before = m_generations.size();
        model().translate();
        // Holds even for runs that never reach the back end, because their answer comes on a later
        // turn of the event loop. Hence settle() before the final checks.
        EXPECT_TRUE(model().isTranslating());
        ASSERT_EQ(m_generations.size() - before, c.modelAnswer ? 1 : 0);
        if (c.modelAnswer) {
            for (const QString &piece : c.pieces)
                stream(int(before), piece);
            answer(int(before), *c.modelAnswer);
        }
        settle();
        EXPECT_FALSE(model().isTranslating());
        EXPECT_EQ(model().outputText(), c.output);
        EXPECT_EQ(model().errorKind(), c.error);
        // Puts the file back for the next case, which may need it.
        test::TranslatorViewRig::touchFile(ggufModelPath(kModel));
    }
}

TEST_F(TranslatorViewModelTest, ABlankInputOnlyClearsTheOutputAndTheCard)
{
    // A failure with nothing streamed puts up the error card, which the blank input then has to
    // clear.
    startRun(kFrench);
    answer(0, kCancelled);
    ASSERT_EQ(model().errorKind(), ErrorKind::backendFailed);
    model().setInputText(QStringLiteral("\n\n"));
    EXPECT_TRUE(model().canTranslate());  // line breaks enable the button
    model().activateButton();
    EXPECT_EQ(model().errorKind(), ErrorKind::none);
    // Checked without settle(): a blank input ends inside the call and leaves no early answer to
    // wait for.
    EXPECT_FALSE(model().isTranslating());
    EXPECT_EQ(m_generations.size(), 1);
    model().setInputText(QStringLiteral("   "));
    EXPECT_FALSE(model().canTranslate());
}

// The mended fault: a run superseded by another could still deliver into it.
TEST_F(TranslatorViewModelTest, ASupersededRunNeverDeliversIntoTheNewerOne)
{
    // Each trigger starts a second run while the first is still open at the back end, and the
    // first then goes on delivering.
    struct Trigger {
        const char *name;
        std::function<void(TranslatorViewModel &)> startSecondRun;
    };
    const QList<Trigger> triggers{
        {"return", [](TranslatorViewModel &m) { m.translate(); }},
        {"stop, then return", [](TranslatorViewModel &m) { m.activateButton(), m.translate(); }},
        {"swap", [](TranslatorViewModel &m) { m.swapLanguages(); }},
        {"target change", [](TranslatorViewModel &m) { m.selectTarget(QStringLiteral("Deutsch")); }},
    };
    for (const Trigger &trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        m_model.reset();
        // Makes the two runs requests 0 and 1 for every trigger. The old model is already gone,
        // and both of its requests were answered at the end of the previous pass.
        m_generations.clear();
        // A chosen source lets the swap trigger work without relying on detection.
        m_env.settings.setTranslatorSourceLang(QStringLiteral("Français"));
        m_env.settings.setTranslationTargetLang(QStringLiteral("英文"));
        startRun(kFrench);
        stream(0, QStringLiteral("It is "));
        trigger.startSecondRun(model());
        ASSERT_EQ(m_generations.size(), 2);
        EXPECT_TRUE(model().isTranslating());

        // Run 1 goes on delivering and ends after the newer run has started.
        stream(0, QStringLiteral("OLD"));
        // The newer run has no pieces yet, so this failure would give it a backendFailed card if
        // it were taken for its own, as the last case of RunOutcomes shows.
        answer(0, kCancelled);
        settle();
        EXPECT_TRUE(model().isTranslating());
        EXPECT_EQ(model().errorKind(), ErrorKind::none);
        // Empty proves two things: the first run's "It is " was cleared when the second began, and
        // "OLD" was not added after it.
        EXPECT_EQ(model().outputText(), QString());

        stream(1, QStringLiteral("Es ist "));
        stream(1, QStringLiteral("schön"));
        // Pieces are appended as they come: "Es ist " and "schön" give "Es ist schön". The final
        // answer then replaces them.
        EXPECT_EQ(model().outputText(), QStringLiteral("Es ist schön"));
        EXPECT_TRUE(model().isTranslating());
        answer(1, QStringLiteral("Es ist schön."));
        settle();
        EXPECT_FALSE(model().isTranslating());
        EXPECT_EQ(model().outputText(), QStringLiteral("Es ist schön."));
    }
}

// Stopping keeps what has streamed so far, but cuts the run off from the view: neither a later
// piece nor its failure may change the text or raise a card.
TEST_F(TranslatorViewModelTest, AStoppedRunsLateAnswerChangesNothing)
{
    startRun(kFrench);
    stream(0, QStringLiteral("It is"));
    model().activateButton();  // stop
    EXPECT_FALSE(model().isTranslating());
    // The scripted back end merely counts the cancel and leaves the request open, so the test can
    // still deliver into it below.
    EXPECT_EQ(cancelCalls(), 1);
    stream(0, QStringLiteral(" late"));
    answer(0, kCancelled);
    settle();
    EXPECT_EQ(model().outputText(), QStringLiteral("It is"));
    EXPECT_EQ(model().errorKind(), ErrorKind::none);
    EXPECT_FALSE(model().isTranslating());
    // A second stop with no run of ours cancels nothing (it could hit another user of the model).
    model().stopTranslation();
    EXPECT_EQ(cancelCalls(), 1);
}

TEST_F(TranslatorViewModelTest, EditingTheInputDuringARun)
{
    startRun(kFrench);
    // The single letter replaces the French text, so the language detected for that text must not
    // remain.
    model().setInputText(QStringLiteral("x"));
    EXPECT_EQ(model().detectedSource(), L::autoDetect);
    EXPECT_TRUE(model().isTranslating());
    model().setInputText(QString());  // deleting everything clears output and card, the run goes on
    EXPECT_EQ(model().outputText(), QString());
    EXPECT_TRUE(model().isTranslating());
    // The run was not cancelled, so its answer fills the output although the input is now empty.
    // An answer from the scripted back end arrives within this call, so no settle() is needed.
    answer(0, QStringLiteral("It is fine."));
    EXPECT_EQ(model().outputText(), QStringLiteral("It is fine."));
}

TEST_F(TranslatorViewModelTest, SwapSourceAndTarget)
{
    // The source is left alone and comes out as auto, which cannot become a target. A swap
    // therefore needs a detected language first.
    m_env.settings.setTranslationTargetLang(QStringLiteral("中文"));
    // Nothing chosen or detected: no swap.
    EXPECT_FALSE(model().canSwap());
    model().swapLanguages();
    EXPECT_EQ(model().sourceLang(), L::autoDetect);

    // Detected English, a translation shown: the languages swap and the translation is translated back.
    startRun(QStringLiteral("The weather is lovely today and we are going for a walk in the park."));
    EXPECT_EQ(model().detectedSource(), L::english);
    EXPECT_EQ(model().sourceLabel(), QStringLiteral("Auto · English"));
    answer(0, QStringLiteral("今天天气很好"));
    // The detected English becomes the target, the old target becomes the source and the shown
    // translation becomes the input. That starts a second run, so the output is empty again.
    model().swapLanguages();
    EXPECT_EQ(model().sourceLang(), L::chinese);
    EXPECT_EQ(model().targetLang(), L::english);
    EXPECT_EQ(model().inputText(), QStringLiteral("今天天气很好"));
    EXPECT_EQ(model().outputText(), QString());
    EXPECT_EQ(m_generations.size(), 2);
    // A swap writes both languages. They are stored as texts, "中文" for chinese and "英文" for
    // english, and not as enum values.
    EXPECT_EQ(m_env.store.object(QStringLiteral("translator_source_lang")).toString(), QStringLiteral("中文"));
    EXPECT_EQ(m_env.store.object(QStringLiteral("translation_target_lang")).toString(), QStringLiteral("英文"));
}

TEST_F(TranslatorViewModelTest, SwapWithoutOutputAndLanguageChoices)
{
    m_env.settings.setTranslatorSourceLang(QStringLiteral("Français"));
    m_env.settings.setTranslationTargetLang(QStringLiteral("Deutsch"));
    model().setInputText(QStringLiteral("bonjour"));
    // With no translation shown, the languages trade places but the input stays and no run starts.
    model().swapLanguages();
    EXPECT_EQ(model().sourceLang(), L::german);
    EXPECT_EQ(model().targetLang(), L::french);
    EXPECT_EQ(model().inputText(), QStringLiteral("bonjour"));
    EXPECT_TRUE(m_generations.isEmpty());

    // The current target again: nothing, not even a write.
    const int writes = m_env.store.writeCount(QStringLiteral("translation_target_lang"));
    model().selectTarget(QStringLiteral("Français"));
    EXPECT_EQ(m_env.store.writeCount(QStringLiteral("translation_target_lang")), writes);
    // A source choice writes (also the current one) and never translates.
    model().selectSource(QStringLiteral("Deutsch"));
    // Three writes: the setter at the top of the test, the swap, and this choice, which is German
    // already.
    EXPECT_EQ(m_env.store.writeCount(QStringLiteral("translator_source_lang")), 3);
    EXPECT_TRUE(m_generations.isEmpty());
    // Another target with blanks only: written, nothing starts; with a newline: a run that stops at once.
    model().setInputText(QStringLiteral("  "));
    model().selectTarget(QStringLiteral("Español"));
    EXPECT_EQ(m_env.settings.translationTargetLang(), QStringLiteral("Español"));
    // Blanks and a line break part ways here as they do for the button, but neither reaches the
    // back end.
    model().setInputText(QStringLiteral("\n"));
    model().selectTarget(QStringLiteral("日本語"));
    EXPECT_FALSE(model().isTranslating());
    EXPECT_TRUE(m_generations.isEmpty());
    // Stored texts that are no language give auto and English.
    m_env.settings.setTranslatorSourceLang(QStringLiteral("Klingon"));
    m_env.settings.setTranslationTargetLang(QStringLiteral("x"));
    // The stored texts are taken up by a new model, so the old one has to go first.
    m_model.reset();
    EXPECT_EQ(model().sourceLang(), L::autoDetect);
    EXPECT_EQ(model().targetLang(), L::english);
    EXPECT_EQ(model().targetLanguages().size(), 7);
    EXPECT_EQ(model().sourceLanguages().size(), 8);
}

TEST_F(TranslatorViewModelTest, CopyAndItsReset)
{
    startRun(kFrench);
    // The blanks at both ends show that copying does not trim. A failure after a piece keeps the
    // text as streamed, so they survive.
    stream(0, QStringLiteral(" It is fine. "));
    answer(0, kCancelled);  // the streamed text stays, untrimmed
    model().copyOutput();
    EXPECT_EQ(m_clipboard.text(), QStringLiteral(" It is fine. "));  // exactly as shown
    EXPECT_TRUE(model().justCopied());
    // The mark lasts 1500 ms: it still stands at 1499 ms and is gone 1 ms later. The virtual clock
    // makes both sides of the limit exact.
    m_env.scheduler.advance(1499ms);
    EXPECT_TRUE(model().justCopied());
    m_env.scheduler.advance(1ms);
    EXPECT_FALSE(model().justCopied());
    // A page closed before the reset leaves nothing behind on the scheduler.
    const size_t pending = m_env.scheduler.pendingCount();
    model().copyOutput();
    m_model.reset();
    EXPECT_EQ(m_env.scheduler.pendingCount(), pending);
}

TEST_F(TranslatorViewModelTest, ModelMenuListsWhatTheTranslatorCanRun)
{
    const QString other = QStringLiteral("qwen3-0.6b-q4");
    test::TranslatorViewRig::touchFile(mlxModelPath(other)
                                       + QStringLiteral("/config.json"));  // MLX only: cannot run here
    QVariantList menu = model().modelMenu();
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu.first().toMap().value("id"), kModel);
    EXPECT_TRUE(menu.first().toMap().value("checked").toBool());

    // The same view model answers with an empty menu right after the file is gone, so the menu is
    // not a list fixed when the model was built.
    QFile::remove(ggufModelPath(kModel));
    EXPECT_TRUE(model().modelMenu().isEmpty());

    test::TranslatorViewRig::touchFile(ggufModelPath(other));
    // Choosing a model changes the model id alone and must not switch a disabled correction back
    // on.
    m_env.settings.setCorrectionBackend(CorrectionBackend::disabled);
    model().selectModel(other);
    EXPECT_EQ(m_env.settings.correctionModelId(), other);
    EXPECT_EQ(m_env.settings.correctionBackend(), CorrectionBackend::disabled);

    QSignalSpy navigate(&m_notifier, &AppNotifier::navigateToModelManager);
    // The two actions are separate: goDownload() sends the notifier's signal without calling the
    // reveal hook, and revealMainWindow() calls the hook without sending the signal.
    model().goDownload();
    EXPECT_EQ(navigate.size(), 1);
    EXPECT_EQ(m_reveals, 0);
    model().revealMainWindow();
    EXPECT_EQ(m_reveals, 1);
    EXPECT_EQ(navigate.size(), 1);
}

TEST_F(TranslatorViewModelTest, LabelsHotkeysAndHooks)
{
    model().setInputText(QStringLiteral("  hello  "));
    // The blanks around the text are not counted: "  hello  " gives 5. Text made of blanks alone
    // gives no label at all, rather than a zero.
    EXPECT_EQ(model().inputCountLabel(), localizedCount(5, CountUnit::characters, AppSupportedLocale::en));
    model().setInputText(QStringLiteral(" \n "));
    EXPECT_EQ(model().inputCountLabel(), QString());
    // Set up after the inputs above, so it counts just what the language change sends.
    QSignalSpy labels(&model(), &TranslatorViewModel::labelsChanged);
    m_env.settings.setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(labels.size(), 1);
    EXPECT_EQ(model().texts().value("title").toString(),
              localizedText(QStringLiteral("translator.title"), AppSupportedLocale::zhHans));

    model().selectHotkey(QStringLiteral("double_option"));
    EXPECT_EQ(m_env.store.object(QStringLiteral("translator_hotkey")).toString(), QStringLiteral("double_option"));
    model().selectHotkey(QStringLiteral("double_option"));  // the current one again still updates the monitor
    EXPECT_EQ(m_hotkeyUpdates, 2);
    EXPECT_EQ(model().hotkeyLabel(), QStringLiteral("Double ⌥"));

    // Compared with a starting value because the inputs above have counted already. The new text
    // adds 1, the height of 0.5 adds 0 and the height of 20 adds 1.
    const int before = m_contentChanges;
    model().setInputText(QStringLiteral("a"));
    model().setMeasuredOutputHeight(0.5);  // not more than 0.5: ignored
    model().setMeasuredOutputHeight(20);
    EXPECT_EQ(m_contentChanges, before + 2);
    model().close();
    EXPECT_EQ(m_closes, 1);
}

TEST_F(TranslatorViewModelTest, TheEmbeddedPageNeverReportsContentChangesOrCloses)
{
    // The style is given on the first call, which builds the model; the plain calls below get this
    // embedded one back.
    model(TranslatorViewModel::Style::embedded).setInputText(QStringLiteral("abc"));
    // Well above the 0.5 limit, so a floating panel would report it. The style alone keeps the
    // count at 0.
    model().setMeasuredOutputHeight(40);
    model().close();
    EXPECT_EQ(m_contentChanges, 0);
    EXPECT_EQ(m_closes, 0);
}

}  // namespace
}  // namespace parlendo
