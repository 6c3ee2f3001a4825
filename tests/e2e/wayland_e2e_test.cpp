// The real parlendoai in a Plasma Wayland session: an X11 client under headless KWin's XWayland,
// started and stopped by `parlendoai --toggle`, dictating into native Wayland windows: a GTK entry
// (its text set through accessibility) and a terminal (pasted through KWin's fake input and the
// data-control clipboard).
#include "dictationrig.h"
#include "terminalwindow.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace parlendo {
namespace {

using test::DictationRig;

// What the data-control clipboard offers now, through wl-paste; empty when nothing is offered.
QString waylandClipboard()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    return paste.waitForFinished(DictationRig::kWaitMs) ? QString::fromUtf8(paste.readAllStandardOutput()) : QString();
}

// Another application's copy, served by wl-copy until dropped.
class WaylandCopy {
public:
    explicit WaylandCopy(const QString &text) : m_text(text)
    {
        m_copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), text});
    }
    ~WaylandCopy()
    {
        m_copy.kill();
        m_copy.waitForFinished(DictationRig::kWaitMs);
    }

    // Whether the clipboard offers the copy (again) within the rig's wait.
    bool awaitOnClipboard() const
    {
        return QTest::qWaitFor([&] { return waylandClipboard() == m_text; }, DictationRig::kWaitMs);
    }

private:
    QString m_text;
    QProcess m_copy;
};

// A user speaks once the app's own window has let the focus go.
bool appWindowLetsTheFocusGo(DictationRig &rig)
{
    return QTest::qWaitFor([&] { return !rig.app().isWindowActive(QStringLiteral("ParlendoAi")); },
                           DictationRig::kWaitMs);
}

DictationRig::Dictation byToggle()
{
    DictationRig::Dictation dictation;
    dictation.trigger = DictationRig::Dictation::Trigger::toggle;
    return dictation;
}

// The session line names the Wayland roads; the other application's copy stays on the clipboard.
TEST(DictationUnderKWin, TwoTogglesDictateIntoANativeWaylandEntryOnce)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::kwin});
    ASSERT_TRUE(rig.start());
    const QString session = QStringLiteral("desktop session: family=kde");
    ASSERT_TRUE(rig.app().waitForOutput(session, DictationRig::kWaitMs));
    // KWin gives the focus to the window that maps last: the target opens after the app's window.
    qputenv("GDK_BACKEND", "wayland");
    test::GtkTextWindow target(QStringLiteral("parlendo-kwin-target"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(target.awaitFocus()) << qPrintable(target.failure());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));
    WaylandCopy copy(QStringLiteral("copied elsewhere"));
    ASSERT_TRUE(copy.awaitOnClipboard());

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), byToggle()))
        << "target pid " << target.pid() << ", app pid " << rig.app().pid() << ", test pid " << getpid();

    QString text;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = target.currentText().value_or(QString());
            return text.contains(DictationRig::kDictatedText);
        },
        DictationRig::kWaitMs))
        << "field: " << qPrintable(text);
    EXPECT_EQ(text.count(DictationRig::kDictatedText), 1) << qPrintable(text);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    const QString output = rig.app().output();
    const QString line = output.mid(output.indexOf(session)).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral(" keys=fake-input")) && line.contains(QStringLiteral(" clipboard=data-control")))
        << qPrintable(line);
    EXPECT_TRUE(copy.awaitOnClipboard()) << "clipboard: " << qPrintable(waylandClipboard());
}

// A VTE terminal has no editable text: the text goes by paste (Ctrl+Shift+V through fake input,
// the text on the data-control clipboard), reaches the program inside once, and the other
// application's copy comes back.
TEST(DictationUnderKWin, ANativeTerminalGetsThePasteOnceAndTheClipboardComesBack)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::kwin});
    ASSERT_TRUE(rig.start());
    qputenv("GDK_BACKEND", "wayland");
    test::TerminalWindow terminal(test::TerminalWindow::Kind::lxterminal, QStringLiteral("parlendo-kwin-terminal"));
    ASSERT_TRUE(terminal.isReady());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));
    WaylandCopy copy(QStringLiteral("copied elsewhere"));
    ASSERT_TRUE(copy.awaitOnClipboard());
    DictationRig::Dictation paste = byToggle();
    paste.committedLine = QStringLiteral("键盘路径完成(typewriter=false) → committed");

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), paste));

    EXPECT_TRUE(terminal.awaitOutput(DictationRig::kDictatedText.toUtf8(), DictationRig::kWaitMs))
        << terminal.output().toHex().toStdString();
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    EXPECT_TRUE(copy.awaitOnClipboard()) << "clipboard: " << qPrintable(waylandClipboard());
}

}  // namespace
}  // namespace parlendo
