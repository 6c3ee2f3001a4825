// The real parlendoai dictating into applications people type into, as Debian ships them, under a
// window manager: the text lands once, at the caret, after what the user typed while the recording
// ran; another application's clipboard (text, HTML, an image) is whole again afterwards; the
// history holds what the application shows. One group of applications per test program, each on
// a display of its own, so the groups run side by side.
#include "dictationrig.h"
#include "targetcells.h"
#include "terminalwindow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace parlendo {
namespace {

using test::DictationRig;
using test::ForeignClipboard;
using test::runToEnd;
using test::TerminalWindow;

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
    return runToEnd(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
}

struct EditorApp {
    const char *name;
    QString program;
    QStringList options;  // before the document's path
};

// An editor started on a document of its own, ended with its process when dropped.
class Editor {
public:
    explicit Editor(const EditorApp &app)
    {
        const QString path = m_dir.filePath(QStringLiteral("parlendo-%1.txt").arg(QString::fromLatin1(app.name)));
        QFile document(path);
        if (document.open(QIODevice::WriteOnly))
            document.write(kDocument.toUtf8());
        m_title = QRegularExpression::escape(QFileInfo(path).fileName());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(app.program, app.options + QStringList{path});
    }
    ~Editor()
    {
        m_process.kill();
        m_process.waitForFinished(DictationRig::kWaitMs);
    }
    // A pattern of the window's title: editors add their own name and the folder to it.
    QString titlePattern() const { return m_title; }

private:
    QTemporaryDir m_dir;
    QString m_title;
    QProcess m_process;
};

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
    ASSERT_TRUE(rig.dictate(wavOf(language), toggledWhile([&] {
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
    Editor editor(cell.app);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(editor.titlePattern()));
    ASSERT_TRUE(typeKeys({QStringLiteral("ctrl+Home"), QStringLiteral("Down")}));

    dictateBetween(rig, cell.language, QStringLiteral("first line\n") + kTyped, QStringLiteral("second line"),
                   [&] { return rig.targetText(); });
    EXPECT_TRUE(clipboard.awaitClipboardWhole());
}

INSTANTIATE_TEST_SUITE_P(
    Apps, DictationIntoAnEditor,
    testing::ValuesIn(inEachLanguage<EditorApp>({
        {"gedit", QStringLiteral("gedit"), {QStringLiteral("--new-window")}},
        {"GnomeTextEditor", QStringLiteral("gnome-text-editor"), {QStringLiteral("--standalone")}},
    })),
    cellName<EditorApp>);

#endif

#if defined(PARLENDO_TARGETS_BROWSERS)

struct PageField {
    const char *name;
    QString id;  // on tests/fixtures/text_fields_page.html
    int caret;
    QString before;  // its text before the caret, with what the user typed there
    QString after;   // its text behind the caret
};

// Firefox as a user starts it, on the page of fields, with a home of its own.
class Browser {
public:
    explicit Browser(const PageField &field)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QUrl page = QUrl::fromLocalFile(QStringLiteral(PARLENDO_FIXTURES_DIR "/text_fields_page.html"));
        m_process.start(QStringLiteral("firefox-esr"),
                        {page.toString() + QStringLiteral("#%1:%2").arg(field.id).arg(field.caret)});
    }
    ~Browser()
    {
        m_process.kill();
        m_process.waitForFinished(DictationRig::kWaitMs);
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

class DictationIntoAWebPage : public testing::TestWithParam<Cell<PageField>> {};

// The field's text as the page holds it: Firefox's accessible text adds a zero-width no-break
// space behind an emoji that the page itself does not hold (copied out, it is not there).
QString pageText(const DictationRig &rig) { return rig.targetText().remove(QChar(0xFEFF)); }

TEST_P(DictationIntoAWebPage, TheTextLandsOnceAtTheCaretAfterWhatTheUserTyped)
{
    const Cell<PageField> cell = GetParam();
    const PageField &field = cell.app;
    DictationRig rig(rigFor(cell.language));
    ForeignClipboard clipboard;
    Browser browser(field);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.focus(QStringLiteral("parlendo-page-") + field.id));

    dictateBetween(rig, cell.language, field.before, field.after, [&] { return pageText(rig); });
    EXPECT_TRUE(clipboard.awaitClipboardWhole());
}

INSTANTIATE_TEST_SUITE_P(
    Firefox, DictationIntoAWebPage,
    testing::ValuesIn(inEachLanguage<PageField>({
        {"input", QStringLiteral("input"), 6, QStringLiteral("hello zz"), QStringLiteral("field")},
        {"textarea", QStringLiteral("textarea"), 11, QStringLiteral("first line\nzz"), QStringLiteral("second line")},
        {"contenteditable", QStringLiteral("editable"), 0, QStringLiteral("first line\nzz"),
         QStringLiteral("second line")},
    })),
    cellName<PageField>);

#endif

#if defined(PARLENDO_TARGETS_TERMINALS)

struct TerminalApp {
    const char *name;
    TerminalWindow::Kind kind;
};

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
        ASSERT_TRUE(terminal.awaitOutput(kTyped.toUtf8(), DictationRig::kWaitMs)) << terminal.output().toStdString();
    })));

    const QByteArray expected = (kTyped + dictatedText(cell.language)).toUtf8();
    EXPECT_TRUE(terminal.awaitOutput(expected, DictationRig::kWaitMs)) << terminal.output().toStdString();
    expectOneCommitInTheHistory(rig, cell.language);
    EXPECT_TRUE(clipboard.awaitClipboardWhole());
}

INSTANTIATE_TEST_SUITE_P(Apps, DictationIntoATerminal,
                         testing::ValuesIn(inEachLanguage<TerminalApp>({
                             {"xterm", TerminalWindow::Kind::xterm},
                             {"lxterminal", TerminalWindow::Kind::lxterminal},
                             {"Konsole", TerminalWindow::Kind::konsole},
                         })),
                         cellName<TerminalApp>);

#endif

}  // namespace
}  // namespace parlendo
