// The real parlendoai dictating into applications people type into, as Debian ships them, under a
// window manager: the text lands once, at the caret, after what the user typed while the recording
// ran; another application's clipboard (text, HTML, an image) is whole again afterwards; the
// history holds what the application shows. One group of applications per test program, each on
// a display of its own, so the groups run side by side.
#include "dictationrig.h"
#include "targetapps.h"
#include "targetcells.h"
#include "terminalwindow.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace parlendo {
namespace {

using test::DictationRig;
using test::EditorApp;
using test::ForeignClipboard;
using test::PageField;
using test::runToEnd;
using test::TerminalApp;
using test::TerminalWindow;

constexpr DictationRig::Session kSession = DictationRig::Session::x11;

// A dictation started and ended by `parlendoai --toggle`, so the user's keys during the recording
// are plain keys; `typing` runs while it records.
DictationRig::Dictation toggledWhile(std::function<void()> typing)
{
    DictationRig::Dictation dictation;
    dictation.trigger = DictationRig::Dictation::Trigger::toggle;
    dictation.beforeRelease = std::move(typing);
    return dictation;
}

bool typeKeys(const QStringList &keys)
{
    return runToEnd(QStringLiteral("xdotool"),
                    QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
}

// The rig for one cell: the app under openbox, its model saying the cell's language.
DictationRig::Options rigFor(Language language)
{
    DictationRig::Options options;
    options.windowManager = DictationRig::WindowManager::openbox;
    options.mandarin = language == Language::mandarin;
    options.mixed = language == Language::mixed;
    return options;
}

// Checks what every cell checks once the text should be in: the commit happened once, and the
// history holds the dictation once.
void expectOneCommitInTheHistory(DictationRig &rig, Language language)
{
    EXPECT_EQ(rig.count(QStringLiteral("→ committed")), 1) << qPrintable(rig.app().output());
    EXPECT_EQ(rig.historyTexts(), QStringList{dictatedText(language)});
}

#if defined(PARLENDO_TARGETS_EDITORS) || defined(PARLENDO_TARGETS_BROWSERS)
// One dictation into the focused field: the user types kTyped at the caret while it records, and
// the field, as `shown` reads it, goes from `before` + `after` to `before` + the dictation + `after`
// (`before` ends with what was typed).
void dictateBetween(DictationRig &rig, Language language, const QString &before, const QString &after,
                    const std::function<QString()> &shown)
{
    ASSERT_TRUE(
        rig.dictate(wavOf(language), toggledWhile([&] {
                        ASSERT_TRUE(typeKeys({QStringLiteral("z"), QStringLiteral("z")}));
                        ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == before + after; }, DictationRig::kWaitMs))
                            << qPrintable(shown());
                    })));
    const QString expected = before + dictatedText(language) + after;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, DictationRig::kWaitMs)) << qPrintable(shown());
    expectOneCommitInTheHistory(rig, language);
}
#endif

#if defined(PARLENDO_TARGETS_EDITORS)

class DictationIntoAnEditor : public testing::TestWithParam<Cell<EditorApp>> {};

// The caret stands at the start of the second line and the user types there during the
// recording: the dictation follows what was typed, in the middle of the document, once.
TEST_P(DictationIntoAnEditor, TheTextLandsOnceAtTheCaretAfterWhatTheUserTyped)
{
    const Cell<EditorApp> cell = GetParam();
    DictationRig rig(rigFor(cell.language));
    ForeignClipboard clipboard;
    const test::Editor editor(kSession, cell.app);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(editor.titlePattern()));
    ASSERT_TRUE(typeKeys({QStringLiteral("ctrl+Home"), QStringLiteral("Down")}));

    dictateBetween(rig, cell.language, QStringLiteral("first line\n") + kTyped, QStringLiteral("second line"),
                   [&] { return rig.targetText(); });
    EXPECT_TRUE(clipboard.awaitClipboardWhole());
}

INSTANTIATE_TEST_SUITE_P(Apps, DictationIntoAnEditor, testing::ValuesIn(inEachLanguage(test::editorsIn(kSession))),
                         cellName<EditorApp>);

#endif

#if defined(PARLENDO_TARGETS_BROWSERS)

class DictationIntoAWebPage : public testing::TestWithParam<Cell<PageField>> {};

TEST_P(DictationIntoAWebPage, TheTextLandsOnceAtTheCaretAfterWhatTheUserTyped)
{
    const Cell<PageField> cell = GetParam();
    const PageField &field = cell.app;
    DictationRig rig(rigFor(cell.language));
    ForeignClipboard clipboard;
    const test::Browser browser(kSession, field);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(browser.titlePattern()));

    dictateBetween(rig, cell.language, field.before, field.after, [&] { return test::pageText(rig.targetText()); });
    EXPECT_TRUE(clipboard.awaitClipboardWhole());
}

INSTANTIATE_TEST_SUITE_P(Apps, DictationIntoAWebPage, testing::ValuesIn(inEachLanguage(test::pageFieldsIn(kSession))),
                         cellName<PageField>);

#endif

#if defined(PARLENDO_TARGETS_TERMINALS)

class DictationIntoATerminal : public testing::TestWithParam<Cell<TerminalApp>> {};

// The program inside the terminal reads the user's keys typed during the recording, then the
// dictation, once; the terminal's paste key (or typing, where it has none) brings it.
TEST_P(DictationIntoATerminal, TheProgramGetsTheTextOnceAfterWhatTheUserTyped)
{
    const Cell<TerminalApp> cell = GetParam();
    DictationRig rig(rigFor(cell.language));
    ForeignClipboard clipboard;
    const QString title = QStringLiteral("parlendo-target-") + QString::fromLatin1(cell.app.name);
    TerminalWindow terminal(cell.app.kind, title);
    ASSERT_TRUE(terminal.isReady());
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focusWindow(title));

    ASSERT_TRUE(rig.dictate(wavOf(cell.language), toggledWhile([&] {
                                ASSERT_TRUE(typeKeys({QStringLiteral("z"), QStringLiteral("z")}));
                                ASSERT_TRUE(terminal.awaitOutput(kTyped.toUtf8(), DictationRig::kWaitMs))
                                    << terminal.output().toStdString();
                            })));

    const QByteArray expected = (kTyped + dictatedText(cell.language)).toUtf8();
    EXPECT_TRUE(terminal.awaitOutput(expected, DictationRig::kWaitMs)) << terminal.output().toStdString();
    expectOneCommitInTheHistory(rig, cell.language);
    EXPECT_TRUE(clipboard.awaitClipboardWhole());
}

INSTANTIATE_TEST_SUITE_P(Apps, DictationIntoATerminal, testing::ValuesIn(inEachLanguage(test::terminalsIn(kSession))),
                         cellName<TerminalApp>);

#endif

}  // namespace
}  // namespace parlendo
