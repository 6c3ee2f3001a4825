// The whole dictation road with the real parlendoai: Right Control pressed through XTest, a spoken
// WAV through the PulseAudio fifo microphone, SenseVoice and punctuation on tiny fixed-output
// models, the text landing in a GTK entry (read back through AT-SPI), a Qt Quick field (pasted,
// the clipboard restored), lxterminal (pasted into the program inside) and the app's own
// voice-input page, with the history and the app's trace checked; and the bad inputs, after which
// the app still answers.
#include "accessibilityswitch.h"
#include "dictationrig.h"
#include "terminalwindow.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace parlendo {
namespace {

using test::clipboardAs;
using test::DictationRig;
using test::HelperProcess;
using WindowManager = DictationRig::WindowManager;

const QString kTarget = QStringLiteral("parlendo-dictation-target");

struct RoadCase {
    const char *name;
    WindowManager windowManager;
    bool typewriter;
    bool mandarin;
};

std::string caseName(const testing::TestParamInfo<RoadCase> &info) { return info.param.name; }

// Without a window manager and under openbox, the typewriter off and on.
std::vector<RoadCase> everyDesktop()
{
    return {{"NoWindowManager", WindowManager::none, false, false},
            {"Openbox", WindowManager::openbox, false, false},
            {"NoWindowManagerTypewriter", WindowManager::none, true, false},
            {"OpenboxTypewriter", WindowManager::openbox, true, false}};
}

std::vector<RoadCase> withMandarinWav(std::vector<RoadCase> cases)
{
    cases.push_back({"MandarinWav", WindowManager::none, false, true});
    return cases;
}

// The trace line of the keyboard road that committed, typing or pasting.
QString keyboardRoadCommitted(bool typewriter)
{
    return QStringLiteral("键盘路径完成(typewriter=%1) → committed").arg(typewriter ? "true" : "false");
}

class DictationIntoGtkEntry : public testing::TestWithParam<RoadCase> {};

TEST_P(DictationIntoGtkEntry, TheSpokenTextLandsOnceAndTheHistoryHoldsIt)
{
    const RoadCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    test::GtkTextWindow target(kTarget, test::GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(kTarget));
    const QString before = rig.targetText();

    ASSERT_TRUE(rig.dictate(road.mandarin ? DictationRig::mandarinWav() : DictationRig::englishWav()));

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.targetText().contains(DictationRig::kDictatedText); }, DictationRig::kWaitMs))
        << "field: " << qPrintable(rig.targetText()) << " (was " << qPrintable(before) << ")";
    EXPECT_EQ(rig.targetText().count(DictationRig::kDictatedText), 1);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    const QString output = rig.app().output();
    EXPECT_TRUE(output.contains(QStringLiteral("[ParlendoAi][History] context saved OK, total items=1")));
    // The trace in its order: the press, the recording's stop, the commit.
    const qsizetype press = output.lastIndexOf(QStringLiteral("hotkey DOWN"));
    const qsizetype stop = output.indexOf(QStringLiteral("[ParlendoAi][AudioDiag] stop"), press);
    const qsizetype commit = output.indexOf(QStringLiteral("→ committed"), stop);
    EXPECT_TRUE(press >= 0 && stop > press && commit > stop) << qPrintable(output);
}

INSTANTIATE_TEST_SUITE_P(Roads, DictationIntoGtkEntry,
                         testing::ValuesIn(withMandarinWav(everyDesktop())),
                         caseName);

// `parlendoai --toggle` twice, as a desktop's own shortcut runs it: the first starts the dictation,
// the second ends it, and the text lands once.
TEST(DictationByToggle, TwoTogglesDictateIntoAGtkEntryOnce)
{
    DictationRig rig({WindowManager::none, false});
    test::GtkTextWindow target(kTarget, test::GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(kTarget));
    DictationRig::Dictation byToggle;
    byToggle.trigger = DictationRig::Dictation::Trigger::toggle;

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), byToggle));

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.targetText().contains(DictationRig::kDictatedText); }, DictationRig::kWaitMs))
        << "field: " << qPrintable(rig.targetText());
    EXPECT_EQ(rig.targetText().count(DictationRig::kDictatedText), 1);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    EXPECT_EQ(rig.count(QStringLiteral("hotkey DOWN")), 1);
    EXPECT_EQ(rig.count(QStringLiteral("hotkey UP")), 1);
}

class DictationIntoLxterminal : public testing::TestWithParam<RoadCase> {};

// A VTE terminal has no editable text: the text is pasted with Ctrl+Shift+V and reaches the
// program inside once; the user's clipboard comes back afterwards.
TEST_P(DictationIntoLxterminal, TheProgramGetsTheTextOnceAndTheClipboardComesBack)
{
    const RoadCase road = GetParam();
    const QString title = QStringLiteral("parlendo-dictation-terminal");
    DictationRig rig({road.windowManager, road.typewriter});
    test::TerminalWindow terminal(test::TerminalWindow::Kind::lxterminal, title);
    ASSERT_TRUE(terminal.isReady());
    ASSERT_TRUE(rig.start());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return clipboardAs(QStringLiteral("UTF8_STRING")) == "before"; }, DictationRig::kWaitMs));
    ASSERT_TRUE(rig.focus(title));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav()));

    const QByteArray dictated = DictationRig::kDictatedText.toUtf8();
    EXPECT_TRUE(terminal.awaitOutput(dictated, DictationRig::kWaitMs)) << terminal.output().toHex().toStdString();
    EXPECT_EQ(rig.count(keyboardRoadCommitted(road.typewriter)), 1);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return clipboardAs(QStringLiteral("UTF8_STRING")) == "before"; }, DictationRig::kWaitMs))
        << clipboardAs(QStringLiteral("UTF8_STRING")).toStdString();
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
}

INSTANTIATE_TEST_SUITE_P(Roads, DictationIntoLxterminal,
                         testing::ValuesIn(everyDesktop()),
                         caseName);

// The Qt Quick field of tests/support/windows, holding "quick field", with another application
// owning the clipboard with text, HTML and an image.
class QuickFieldTarget : public test::ForeignClipboard {
public:
    static inline const QString kTitle = QStringLiteral("parlendo-dictation-quick");

    QuickFieldTarget() { EXPECT_EQ(m_field.firstLine(), QByteArray("shown")); }

private:
    HelperProcess m_field{QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {kTitle}};
};

class DictationIntoQtQuickField : public testing::TestWithParam<RoadCase> {};

// A Qt Quick field takes no accessibility write: the text is pasted, and the other application's
// clipboard (text, HTML and an image) is whole again afterwards; typed, it is never touched.
TEST_P(DictationIntoQtQuickField, TheTextLandsOnceAndEveryClipboardFormatComesBack)
{
    const RoadCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    QuickFieldTarget target;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(QuickFieldTarget::kTitle));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav()));

    const QString expected = QStringLiteral("quick field") + DictationRig::kDictatedText;
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.targetText() == expected; }, DictationRig::kWaitMs))
        << qPrintable(rig.targetText());
    EXPECT_EQ(rig.count(keyboardRoadCommitted(road.typewriter)), 1);
    EXPECT_TRUE(target.awaitClipboardWhole()) << clipboardAs(QStringLiteral("text/plain")).toStdString();
    if (road.typewriter) {
        EXPECT_TRUE(target.clipboardUntouched());
    }
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
}

INSTANTIATE_TEST_SUITE_P(Roads, DictationIntoQtQuickField,
                         testing::ValuesIn(everyDesktop()),
                         caseName);

// The program that owned the clipboard quits while the user speaks and takes its content along:
// the text is pasted, and what the clipboard held at the press comes back, every format of it.
TEST(DictationIntoQtQuickField, TheClipboardOfThePressComesBackWhenItsOwnerQuitMeanwhile)
{
    DictationRig rig({});
    QuickFieldTarget target;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(QuickFieldTarget::kTitle));
    DictationRig::Dictation dictation;
    bool ownerQuit = false;
    dictation.beforeRelease = [&] { ownerQuit = target.ownerQuits(); };

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), dictation));

    ASSERT_TRUE(ownerQuit);
    const QString expected = QStringLiteral("quick field") + DictationRig::kDictatedText;
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.targetText() == expected; }, DictationRig::kWaitMs))
        << qPrintable(rig.targetText());
    EXPECT_TRUE(target.awaitClipboardWhole()) << clipboardAs(QStringLiteral("text/plain")).toStdString();
}

// Two dictations, the second pressed 0.2 s after the first's commit line, inside the first
// indicator's 0.3 s fade-out: the press counts (the session starts from Committed), and the second
// indicator stays while its recording runs, after the first one's fade would have ended.
::testing::AssertionResult dictateTwiceWithinTheFade(DictationRig &rig)
{
    DictationRig::Dictation first;
    first.awaitIndicatorGone = false;
    if (::testing::AssertionResult done = rig.dictate(DictationRig::englishWav(), first); !done)
        return done;
    QTest::qWait(int(std::max<qint64>(0, 200 - rig.msSinceCommit())));
    DictationRig::Dictation second;
    second.from = QStringLiteral("Committed");
    second.pressedWhileIndicatorFades = true;
    second.indicatorHeldMs = 500;
    return rig.dictate(DictationRig::englishWav(), second);
}

TEST(DictationWithinTheFade, ASecondDictationIntoAGtkEntryLandsAndItsIndicatorStays)
{
    DictationRig rig({});
    test::GtkTextWindow target(kTarget, test::GtkTextWindow::Field::text);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(kTarget));

    ASSERT_TRUE(dictateTwiceWithinTheFade(rig));

    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.targetText().count(DictationRig::kDictatedText) == 2; },
                                DictationRig::kWaitMs))
        << qPrintable(rig.targetText());
    EXPECT_EQ(rig.historyTexts(), QStringList({DictationRig::kDictatedText, DictationRig::kDictatedText}));
}

// On the paste road the second paste comes while the first one's clipboard write-back may still
// wait: the field gets both texts and the owner's clipboard comes back whole.
TEST(DictationWithinTheFade, ASecondDictationIntoAQtQuickFieldIsPastedAndTheClipboardComesBackWhole)
{
    DictationRig rig({});
    QuickFieldTarget target;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(QuickFieldTarget::kTitle));

    ASSERT_TRUE(dictateTwiceWithinTheFade(rig));

    const QString expected = QStringLiteral("quick field") + DictationRig::kDictatedText + DictationRig::kDictatedText;
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.targetText() == expected; }, DictationRig::kWaitMs))
        << qPrintable(rig.targetText());
    EXPECT_EQ(rig.count(keyboardRoadCommitted(false)), 2);
    EXPECT_TRUE(target.awaitClipboardWhole()) << clipboardAs(QStringLiteral("text/plain")).toStdString();
    EXPECT_EQ(rig.historyTexts(), QStringList({DictationRig::kDictatedText, DictationRig::kDictatedText}));
}

// The composer's text, read through accessibility.
QString composerText(test::AppLauncher &app)
{
    const QString composer = QStringLiteral("text\tParlendo Composer\t");
    for (const QString &line : app.accessibleTree(test::AppLauncher::Texts::with)) {
        const QString entry = line.section(QLatin1Char(' '), 1);
        if (entry.startsWith(composer))
            return entry.section(QLatin1Char('\t'), 3);
    }
    return {};
}

// Starts the app, opens its voice-input page and gives its window the focus.
::testing::AssertionResult openVoiceInputPage(DictationRig &rig)
{
    if (::testing::AssertionResult started = rig.start(); !started)
        return started;
    if (!rig.app().waitUntilInPlace(QStringLiteral("ParlendoAi")))
        return ::testing::AssertionFailure() << "the main window never came up";
    if (!test::runToEnd(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(PARLENDO_SOURCE_DIR "/tests/voiceinput/e2e/atspiact.py"),
                         QString::number(rig.app().pid()), "list item", "Voice Input", "click"})
        || !rig.app().waitForAccessible(QStringLiteral("text"), QStringLiteral("Parlendo Composer"),
                                        DictationRig::kWaitMs))
        return ::testing::AssertionFailure() << "the voice-input page never opened";
    if (::testing::AssertionResult idle = rig.addIdleWindows(0); !idle)
        return idle;
    return rig.focusAppWindow(QStringLiteral("ParlendoAi"));
}

class DictationIntoTheVoiceInputPage : public testing::TestWithParam<RoadCase> {};

// The app's own page, its window focused: the final text lands once in the composer, the floating
// indicator stays hidden, and the focus stays on the main window.
TEST_P(DictationIntoTheVoiceInputPage, TheTextLandsOnceInTheComposerWithNoIndicator)
{
    const RoadCase road = GetParam();
    DictationRig rig({road.windowManager, road.typewriter});
    ASSERT_TRUE(openVoiceInputPage(rig));

    DictationRig::Dictation dictation;
    dictation.indicator = DictationRig::Dictation::Indicator::suppressed;
    dictation.committedLine = QStringLiteral("commitFinal 焦点在本 app，跳过 Cmd+V 盲粘贴，走剪贴板");
    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), dictation));

    EXPECT_TRUE(
        QTest::qWaitFor([&] { return composerText(rig.app()) == DictationRig::kDictatedText; }, DictationRig::kWaitMs))
        << qPrintable(composerText(rig.app()));
    // No key is sent into our own window: the text waits on the clipboard as well.
    EXPECT_EQ(QString::fromUtf8(clipboardAs(QStringLiteral("UTF8_STRING"))), DictationRig::kDictatedText);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
}

// The same with the desktop's accessibility switched off while the user dictates: the window
// system still tells the app that its own window is in front, so no key goes into the page.
TEST(DictationIntoTheVoiceInputPageWithoutAccessibility, TheTextWaitsOnTheClipboardAndNoKeyReachesThePage)
{
    DictationRig rig({});
    ASSERT_TRUE(openVoiceInputPage(rig));
    {
        const test::AccessibilitySwitchedOff off;
        ASSERT_TRUE(off.switched());
        DictationRig::Dictation dictation;
        dictation.indicator = DictationRig::Dictation::Indicator::suppressed;
        dictation.committedLine = QStringLiteral("commitFinal 焦点在本 app，跳过 Cmd+V 盲粘贴，走剪贴板");
        ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), dictation));
    }

    EXPECT_EQ(QString::fromUtf8(clipboardAs(QStringLiteral("UTF8_STRING"))), DictationRig::kDictatedText);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    // Accessibility is back on: the composer holds what the page itself put there, nothing typed.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return composerText(rig.app()) == DictationRig::kDictatedText; }, DictationRig::kWaitMs))
        << qPrintable(composerText(rig.app()));
}

INSTANTIATE_TEST_SUITE_P(Roads, DictationIntoTheVoiceInputPage,
                         testing::Values(RoadCase{"NoWindowManager", WindowManager::none, false, false},
                                         RoadCase{"Openbox", WindowManager::openbox, false, false}),
                         caseName);

class DictationBadInput : public testing::Test {
protected:
    void startAndFocus()
    {
        ASSERT_TRUE(m_rig.start());
        ASSERT_TRUE(m_rig.focus(kTarget));
        m_textBefore = m_rig.targetText();
    }
    void expectNothingInserted()
    {
        EXPECT_EQ(m_rig.targetText(), m_textBefore);
        EXPECT_TRUE(m_rig.historyTexts().isEmpty());
    }
    // The app still answers: a dictation after the bad input lands.
    void expectADictationStillLands()
    {
        ASSERT_TRUE(m_rig.dictate(DictationRig::englishWav()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_rig.targetText().contains(DictationRig::kDictatedText); },
                                    DictationRig::kWaitMs))
            << qPrintable(m_rig.targetText());
    }
    QString senseVoiceModel() const { return m_rig.dataDir() + QStringLiteral("/sensevoice/model.int8.onnx"); }

    test::GtkTextWindow m_target{kTarget, test::GtkTextWindow::Field::text};
    DictationRig m_rig{{}};
    QString m_textBefore;
};

TEST_F(DictationBadInput, AShortPressWithoutAudioInsertsNothing)
{
    startAndFocus();
    ASSERT_TRUE(m_rig.pressWithoutAudio());
    expectNothingInserted();
    expectADictationStillLands();
}

TEST_F(DictationBadInput, MissingSenseVoiceFilesInsertNothing)
{
    startAndFocus();
    const QString kept = senseVoiceModel() + QStringLiteral(".kept");
    ASSERT_TRUE(QFile::rename(senseVoiceModel(), kept));
    test::pressKeycode(105, true);
    test::pressKeycode(105, false);
    const QString alert = QStringLiteral("The SenseVoice model is not downloaded");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList tree = m_rig.app().accessibleTree();
            return std::any_of(tree.begin(), tree.end(), [&](const QString &line) { return line.contains(alert); });
        },
        DictationRig::kWaitMs));
    expectNothingInserted();
    ASSERT_TRUE(m_rig.addIdleWindows(1));  // the alert stays up beside the main window
    // The model-missing alert is not modal: with the files back the next dictation lands.
    ASSERT_TRUE(QFile::rename(kept, senseVoiceModel()));
    ASSERT_TRUE(m_rig.focus(kTarget));
    expectADictationStillLands();
}

TEST_F(DictationBadInput, AModelCutInHalfReportsTheLoadFailureWithoutACrash)
{
    // Cut before the start, so that neither the warm-up nor the dictation can load it.
    QFile model(senseVoiceModel());
    ASSERT_TRUE(model.open(QIODevice::ReadWrite));
    ASSERT_TRUE(model.resize(model.size() / 2));
    model.close();
    startAndFocus();

    ASSERT_TRUE(m_rig.speak(DictationRig::englishWav()));
    EXPECT_TRUE(m_rig.app().waitForOutput(QStringLiteral("SenseVoice 加载失败"), DictationRig::kWaitMs));
    EXPECT_EQ(m_rig.app().process().state(), QProcess::Running);
    expectNothingInserted();
}

// Reloads the fifo microphone however the test ends, for the tests after it.
class MicrophoneReload {
public:
    ~MicrophoneReload()
    {
        const QString fifo = qEnvironmentVariable("PARLENDO_TEST_MIC_FIFO");
        QFile::remove(fifo);
        QProcess::execute(QStringLiteral("pactl"),
                          {"load-module", "module-pipe-source", "source_name=filemic", "file=" + fifo, "format=s16le",
                           "rate=" + QString::number(DictationRig::micRate()), "channels=1"});
        QProcess::execute(QStringLiteral("pactl"), {"set-default-source", "filemic"});
    }
};

TEST_F(DictationBadInput, NoMicrophoneFailsTheStartAndAReloadedOneWorks)
{
    startAndFocus();
    {
        MicrophoneReload reload;
        QProcess modules;
        modules.start(QStringLiteral("sh"), {"-c", "pactl list short modules | awk '/module-pipe-source/ {print $1}'"});
        ASSERT_TRUE(modules.waitForFinished(5000));
        const QString index = QString::fromUtf8(modules.readAllStandardOutput()).trimmed();
        ASSERT_FALSE(index.isEmpty());
        ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), index}), 0);

        // The start fails (its message is the window's error text) and the session is idle again
        // before the key comes up.
        const QString idleRelease = QStringLiteral("hotkey UP state=Idle");
        const int releasesBefore = m_rig.count(idleRelease);
        // Only a new line tells that this start got there.
        const QString startAttempt = QStringLiteral("[ParlendoAi][AudioDiag] micAuth");
        const int attemptsBefore = m_rig.count(startAttempt);
        test::pressKeycode(105, true);
        EXPECT_TRUE(m_rig.waitForCount(startAttempt, attemptsBefore + 1));
        test::pressKeycode(105, false);
        EXPECT_TRUE(m_rig.waitForCount(idleRelease, releasesBefore + 1)) << qPrintable(m_rig.app().output());
        expectNothingInserted();
    }
    expectADictationStillLands();
}

}  // namespace
}  // namespace parlendo
