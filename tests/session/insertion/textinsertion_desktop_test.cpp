// The insertion against real applications under Xvfb with the accessibility bus: each result is
// read back through AT-SPI or from the target's own report of what it pasted.

#include "core/log.h"
#include "gtktextwindow.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "platform/clipboard/linux/qtclipboard.h"
#include "platform/keyinjection/linux/xtestkeyinjector.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "session/context/appnotifier.h"
#include "session/fake/fakefinaltextports.h"
#include "session/fake/fakesessionports.h"
#include "session/insertion/finaltextprocessor.h"
#include "session/insertion/textinserter.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/localization.h"
#include "terminalwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <set>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;
constexpr unsigned kControlR = 105;
constexpr unsigned kShiftL = 50;
constexpr unsigned kLetterA = 38;
// A call waiting on a stopped target shows as a stall of a whole call time-out (500 ms); a machine
// busy with other work delays a timer by up to ~150 ms without any such call.
constexpr qint64 kGuiStallLimitMs = AtspiAccessibility::kCallTimeoutMs / 2;
QString manualPaste() { return localizedText(QStringLiteral("insertion.notice.manual_paste"), AppSupportedLocale::en); }
QString mayStillLand()
{
    return localizedText(QStringLiteral("insertion.notice.may_still_land"), AppSupportedLocale::en);
}

using test::focusWindowNamed;
using test::TerminalWindow;

// Another X client at the keyboard: the tests' stand-in for the user. Keys it still holds when it
// goes (a test that failed half-way) are released, so they do not reach into the next test.
class Typist {
public:
    Typist() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {}
    ~Typist()
    {
        for (unsigned keycode : std::set<unsigned>(m_held))
            key(keycode, false);
        XSync(m_display.get(), False);
    }
    void key(unsigned keycode, bool press)
    {
        XTestFakeKeyEvent(m_display.get(), keycode, press ? True : False, CurrentTime);
        XFlush(m_display.get());
        if (press)
            m_held.insert(keycode);
        else
            m_held.erase(keycode);
    }
    void tap(unsigned keycode)
    {
        key(keycode, true);
        key(keycode, false);
    }

private:
    std::unique_ptr<Display, int (*)(Display *)> m_display;
    std::set<unsigned> m_held;
};

// What another X client reads from the clipboard as the given type. The event loop keeps turning
// meanwhile: we may be the owner who has to answer.
QByteArray readClipboardAsOtherClient(const QString &type = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), type});
    return finished.wait(kWaitMs) && xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// A fixture window of tests/fixtures run as a child process, ended by its pid when dropped.
class FixtureWindow {
public:
    FixtureWindow(const QString &script, const QStringList &arguments, const QString &title)
        : FixtureWindow(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(PARLENDO_FIXTURES_DIR "/") + script} + arguments, title, true)
    {}
    FixtureWindow(const QString &program, const QStringList &arguments, const QString &title, bool) : m_title(title)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~FixtureWindow()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    qint64 pid() const { return m_process.processId(); }
    void writeLine(const QByteArray &line) { m_process.write(line + '\n'); }
    bool showAndFocus() { return readLine().startsWith("shown") && focusWindowNamed(m_title); }

    // The fixture's own report of its text field's text ("report-text"), other lines skipped.
    QByteArray reportedText()
    {
        writeLine("report-text");
        for (QByteArray line = readLine(); !line.isEmpty(); line = readLine()) {
            if (line.startsWith("text-now "))
                return line.mid(9);
        }
        return {};
    }

    QByteArray readLine()
    {
        QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
        while (!m_process.canReadLine()) {
            if (!output.wait(kWaitMs))
                return {};
        }
        return m_process.readLine().trimmed();
    }

private:
    QString m_title;
    QProcess m_process;
};

// The session with the real scheduler, clipboard and key injection, and the accessibility layer
// the test chooses.
struct DesktopSession {
    explicit DesktopSession(Accessibility &accessibility) : accessibility(accessibility)
    {
        controller.onLog = [this](const QString &line) { logs << line; };
        controller.onError = [this](const QString &line) {
            if (!line.isEmpty())
                errors << line;
        };
        inserter.attach(controller);
        processor.attach(controller);
    }

    // Captures the focus, releases, and hands over the final text; true once committed.
    bool dictate(const QString &text)
    {
        controller.startSession();
        return finishWith(text);
    }
    bool finishWith(const QString &text, int waitMs = kWaitMs)
    {
        controller.finishSession();
        if (!QTest::qWaitFor([&] { return controller.state() == VoiceSessionState::finalizing; }, kWaitMs))
            return false;
        controller.deliverFinalText(controller.currentSession(), text);
        return QTest::qWaitFor([&] { return controller.state() == VoiceSessionState::committed; }, waitMs);
    }

    Accessibility &accessibility;
    QtScheduler scheduler;
    FakeSessionSettings sessionSettings;
    FakeFinalTextSettings settings;
    XInput2ModifierKeySource keys;  // started only by tests that install the hotkey
    FakeSleepNotifier sleep;
    FakeLocalAudioCapture audio;
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch dispatch;
    QtClipboard clipboard;
    XTestKeyInjector keyInjector;
    RecordingIndicatorRouter indicators;
    FakeSceneDetector scenes;
    FakePermissionGrants grants;
    FakeAccessibilityGuide guide;
    AppNotifier notifier;
    FakePunctuationRestorer punctuation;
    FakeTextCorrector corrector;
    TextInserter inserter{InsertionServices{settings, scheduler, accessibility, clipboard, keyInjector, indicators}};
    FinalTextProcessor processor{FinalTextServices{settings, punctuation, corrector, inserter, indicators}};
    VoiceInputSessionController controller{SessionServices{sessionSettings, scheduler, keys, accessibility, sleep,
                                                           audio, systemSpeech, dispatch, processor, indicators, scenes,
                                                           grants, guide, notifier}};
    QStringList logs;
    QStringList errors;
};

AccessibleElementPtr awaitFocusedElementOf(const Accessibility &accessibility, qint64 pid)
{
    AccessibleElementPtr element;
    const bool found = QTest::qWaitFor(
        [&] {
            element = accessibility.focusedElement();
            return element && element->processId() == pid;
        },
        kWaitMs);
    return found ? element : nullptr;
}

TEST(TextInsertionDesktop, AccessibilityRoadWritesIntoGtkEntry)
{
    AtspiAccessibility accessibility;
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"),
                         {QStringLiteral("parlendo-insert-ax"), QStringLiteral("text")},
                         QStringLiteral("parlendo-insert-ax"));
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(field, nullptr);

    DesktopSession session(accessibility);
    ASSERT_TRUE(session.dictate(QStringLiteral(" 你好 world ")));
    EXPECT_EQ(field->textValue(), QStringLiteral("hello field你好 world"));
    EXPECT_TRUE(session.logs.contains(QStringLiteral("commit: AX final OK")));
}

// A GTK 4 entry answers a read of its whole text with nothing: the text landed, was taken for
// lost and was pasted a second time. A text view got the text at its end, wherever its caret was.
TEST(TextInsertionDesktop, TheTextLandsOnceAtTheCaret)
{
    struct Case {
        const char *name;
        QString script;
        QStringList options;
        QByteArray expected;
    };
    const QString dictated = QStringLiteral("Hello 世界 café 😀");
    for (const Case &c : {Case{"GTK 4 entry",
                               QStringLiteral("gtk4_text_window.py"),
                               {QStringLiteral("caret=6")},
                               QByteArray("hello Hello 世界 café 😀field")},
                          Case{"GTK 3 text view",
                               QStringLiteral("gtk3_text_window.py"),
                               {QStringLiteral("multiline"), QStringLiteral("caret=11")},
                               QByteArray("first line\\nHello 世界 café 😀second line")}}) {
        SCOPED_TRACE(c.name);
        AtspiAccessibility accessibility;
        const QString title = QStringLiteral("parlendo-insert-caret");
        FixtureWindow window(c.script, QStringList{title} + c.options, title);
        ASSERT_TRUE(window.showAndFocus());
        ASSERT_NE(awaitFocusedElementOf(accessibility, window.pid()), nullptr);

        DesktopSession session(accessibility);
        session.clipboard.setText(QStringLiteral("the user's own"));
        ASSERT_TRUE(session.dictate(dictated));
        EXPECT_EQ(window.reportedText(), c.expected);
        EXPECT_TRUE(session.logs.contains(QStringLiteral("commit: AX final OK")))
            << session.logs.join('\n').toStdString();
        EXPECT_EQ(session.clipboard.text(), QStringLiteral("the user's own"));
    }
}

// With a recording left running (a toggle, hands-free), the user typed on; the commit set the field
// to its text at the press plus the dictation, and what was typed was gone.
TEST(TextInsertionDesktop, WhatTheUserTypesDuringTheRecordingStays)
{
    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-typed");
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"),
                         {title, QStringLiteral("text"), QStringLiteral("keep-caret")}, title);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(field, nullptr);

    DesktopSession session(accessibility);
    session.controller.startSession();
    session.inserter.injectInterim(QStringLiteral("Hel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->textValue() == QStringLiteral("hello fieldHel"); }, kWaitMs));
    Typist user;
    user.tap(kLetterA);
    user.tap(kLetterA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->textValue() == QStringLiteral("hello fieldHelaa"); }, kWaitMs))
        << field->textValue().value_or(QString()).toStdString();
    ASSERT_TRUE(session.finishWith(QStringLiteral("Hello there.")));

    EXPECT_EQ(window.reportedText(), QByteArray("hello fieldHello there.aa"));
}

// Another application's targets come back byte for byte: its plain text is Latin-1 beside the UTF-8
// of UTF8_STRING (Qt's clipboard once served both from one text, as UTF-8).
TEST(TextInsertionDesktop, PasteRoadFillsQtQuickFieldAndPutsEveryClipboardFormatBack)
{
    const QList<std::pair<QString, QByteArray>> old{
        {QStringLiteral("UTF8_STRING"), QStringLiteral("déjà vu").toUtf8()},
        {QStringLiteral("text/plain"), QByteArray("d\xe9j\xe0 vu")},
        {QStringLiteral("text/html"), QByteArray("<b>old</b>")},
        {QStringLiteral("application/x-parlendo-test"), QByteArray("\x01\x00\x02", 3)}};
    const QTemporaryDir files;
    QStringList arguments;
    for (const auto &[target, bytes] : old) {
        QFile file(files.filePath(QString::number(arguments.size())));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        arguments << target << file.fileName();
    }
    FixtureWindow owner(QStringLiteral(PARLENDO_X11_CLIPBOARD_OWNER), arguments, QString(), true);
    ASSERT_EQ(owner.readLine(), QByteArray("owned"));

    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-quick");
    FixtureWindow window(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title}, title, true);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(field, nullptr);

    DesktopSession session(accessibility);
    ASSERT_TRUE(session.dictate(QStringLiteral("dictated")));

    EXPECT_TRUE(QTest::qWaitFor([&] { return field->textValue() == QStringLiteral("quick fielddictated"); }, kWaitMs))
        << field->textValue().value_or(QString()).toStdString();
    auto hasEveryOldTarget = [&] {
        return std::all_of(old.cbegin(), old.cend(), [&](const auto &target) {
            return readClipboardAsOtherClient(target.first) == target.second;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(hasEveryOldTarget, kWaitMs));
    EXPECT_TRUE(readClipboardAsOtherClient(QStringLiteral("text/plain")) == "d\xe9j\xe0 vu");
}

TEST(TextInsertionDesktop, KeyboardTypewriterTypesChineseAndEmojiWhenAccessibilityIsUntrusted)
{
    AtspiAccessibility reader;
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"),
                         {QStringLiteral("parlendo-insert-keys"), QStringLiteral("text")},
                         QStringLiteral("parlendo-insert-keys"));
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(reader, window.pid());
    ASSERT_NE(field, nullptr);
    const QString before = field->textValue().value_or(QString());

    FakeAccessibility untrusted;
    untrusted.setTrusted(false);
    DesktopSession session(untrusted);
    session.settings.typewriter = true;
    const QString typed = QStringLiteral("你好，世界😀é");
    ASSERT_TRUE(session.dictate(typed));

    // The entry selected its text when it took the focus; typing replaces a selection.
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = field->textValue().value_or(QString());
            return shown == typed || shown == before + typed;
        },
        kWaitMs))
        << shown.toStdString();
}

TEST(TextInsertionDesktop, TerminalWindowReceivesTheTextThroughControlShiftV)
{
    AtspiAccessibility accessibility;
    FixtureWindow window(QStringLiteral("gtk3_terminal_window.py"), {QStringLiteral("parlendo-insert-term")},
                         QStringLiteral("parlendo-insert-term"));
    ASSERT_TRUE(window.showAndFocus());

    DesktopSession session(accessibility);
    session.clipboard.setText(QStringLiteral("before"));
    ASSERT_TRUE(session.dictate(QStringLiteral("ls -la")));
    EXPECT_EQ(window.readLine(), QByteArray("pasted ls -la"));
    // Served, so the earlier content comes back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.clipboard.text() == QStringLiteral("before"); }, kWaitMs));
}

// With the hotkey held through a keyboard-typewriter commit, our release and re-press of it
// around each character started a second session, which typed the text again.
TEST(TextInsertionDesktop, OwnKeysWhileTheHotkeyIsHeldStartNoSecondSession)
{
    AtspiAccessibility reader;
    const QString title = QStringLiteral("parlendo-insert-held");
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"), {title, QStringLiteral("text")}, title);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(reader, window.pid());
    ASSERT_NE(field, nullptr);
    const QString before = field->textValue().value_or(QString());

    FakeAccessibility untrusted;
    untrusted.setTrusted(false);
    DesktopSession session(untrusted);
    session.settings.typewriter = true;
    session.controller.installHotkeyMonitors();
    Typist user;
    user.key(kControlR, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.controller.state() == VoiceSessionState::armed; }, kWaitMs));
    // Silence ends the session while the key is still down; typing outlasts the indicator hold.
    const QString typed = QStringLiteral("typed only once");
    ASSERT_TRUE(session.finishWith(typed));

    // The user's next key: every key event sent before it has been seen once it is.
    QSignalSpy changes(&session.keys, &ModifierKeySource::modifiersChanged);
    user.tap(kShiftL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() >= 2; }, kWaitMs));
    EXPECT_EQ(session.controller.currentSession(), 1u);
    EXPECT_EQ(session.controller.state(), VoiceSessionState::committed);
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = field->textValue().value_or(QString());
            return shown == typed || shown == before + typed;
        },
        kWaitMs))
        << shown.toStdString();

    user.key(kControlR, false);  // the user's own release still counts
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.controller.hotkeyDown(); }, kWaitMs));
}

// Stock xterm takes Ctrl+Shift+V for ^V: the text was lost while the session said committed.
TEST(TextInsertionDesktop, XtermGetsTheTextTypedNotControlV)
{
    AtspiAccessibility accessibility;
    TerminalWindow terminal(TerminalWindow::Kind::xterm, QStringLiteral("parlendo-xterm"));
    ASSERT_TRUE(terminal.showAndFocus());

    DesktopSession session(accessibility);
    session.clipboard.setText(QStringLiteral("before"));
    ASSERT_TRUE(session.dictate(QStringLiteral("ls -la")));
    EXPECT_TRUE(terminal.awaitOutput("ls -la")) << terminal.output().toHex().toStdString();
    EXPECT_FALSE(terminal.output().contains('\x16'));
    EXPECT_EQ(readClipboardAsOtherClient(), "before");
}

TEST(TextInsertionDesktop, LxterminalGetsThePasteAndTheClipboardComesBack)
{
    AtspiAccessibility accessibility;
    TerminalWindow terminal(TerminalWindow::Kind::lxterminal, QStringLiteral("parlendo-lxterminal"));
    ASSERT_TRUE(terminal.showAndFocus());

    DesktopSession session(accessibility);
    session.clipboard.setText(QStringLiteral("before"));
    ASSERT_TRUE(session.dictate(QStringLiteral("ls -la")));
    EXPECT_TRUE(terminal.awaitOutput("ls -la")) << terminal.output().toHex().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readClipboardAsOtherClient() == "before"; }, kWaitMs));
    EXPECT_TRUE(session.errors.isEmpty()) << session.errors.join(u'|').toStdString();
}

TEST(TextInsertionDesktop, UnfetchedPasteLeavesTheTextOnTheClipboardWithTheMessage)
{
    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-ignore");
    FixtureWindow window(QStringLiteral("gtk3_terminal_window.py"), {title, QStringLiteral("ignore-paste")}, title);
    ASSERT_TRUE(window.showAndFocus());

    DesktopSession session(accessibility);
    session.clipboard.setText(QStringLiteral("before"));
    ASSERT_TRUE(session.dictate(QStringLiteral("ls -la")));
    EXPECT_EQ(window.readLine(), QByteArray("ignored"));
    EXPECT_EQ(session.errors, QStringList{mayStillLand()});
    EXPECT_EQ(readClipboardAsOtherClient(), "ls -la");
}

// Two dictations close together: the second took our first text for the user's clipboard, which
// ended holding dictated text, its HTML and image gone.
TEST(TextInsertionDesktop, OverlappingPastesPutTheUsersTextHtmlAndImageBack)
{
    FixtureWindow owner(QStringLiteral(PARLENDO_CLIPBOARD_OWNER), {}, QString(), true);
    ASSERT_EQ(owner.readLine(), QByteArray("owned"));
    const QByteArray png = readClipboardAsOtherClient(QStringLiteral("image/png"));
    ASSERT_TRUE(png.startsWith("\x89PNG"));

    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-twice");
    FixtureWindow window(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title}, title, true);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(field, nullptr);

    DesktopSession session(accessibility);
    ASSERT_TRUE(session.dictate(QStringLiteral("first")));
    ASSERT_TRUE(session.dictate(QStringLiteral("second")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return field->textValue() == QStringLiteral("quick fieldfirstsecond"); }, kWaitMs))
        << field->textValue().value_or(QString()).toStdString();
    auto usersClipboardIsBack = [&] {
        return readClipboardAsOtherClient(QStringLiteral("text/plain")) == "old"
               && readClipboardAsOtherClient(QStringLiteral("text/html")) == "<b>old</b>"
               && readClipboardAsOtherClient(QStringLiteral("image/png")) == png;
    };
    EXPECT_TRUE(QTest::qWaitFor(usersClipboardIsBack, kWaitMs));
}

// A Qt Quick field had the focus at the press and a terminal by the release: the text was pasted
// into the terminal, the field stayed as it was, and nobody was told.
TEST(TextInsertionDesktop, FocusMovedToATerminalBeforeTheReleaseLeavesTheTerminalUntouched)
{
    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-moved");
    FixtureWindow window(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title}, title, true);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(field, nullptr);
    TerminalWindow terminal(TerminalWindow::Kind::xterm, QStringLiteral("parlendo-xterm-moved"));
    ASSERT_TRUE(terminal.isReady());

    DesktopSession session(accessibility);
    session.controller.startSession();
    ASSERT_TRUE(terminal.showAndFocus());
    ASSERT_TRUE(session.finishWith(QStringLiteral("dictated")));

    // The user's next key: whatever we sent the terminal would have reached it before this.
    Typist user;
    user.tap(kLetterA);
    EXPECT_TRUE(terminal.awaitOutput("a")) << terminal.output().toHex().toStdString();
    EXPECT_EQ(field->textValue(), QStringLiteral("quick field"));
    EXPECT_EQ(session.errors, QStringList{manualPaste()});
    EXPECT_EQ(readClipboardAsOtherClient(), "dictated");
}

// Dictated text was pasted into a password field and then written to the log in clear.
TEST(TextInsertionDesktop, PasswordEntryStaysUnchangedAndNoLogHoldsTheText)
{
    QStringList printed;
    setPrintSink([&](const QString &line) { printed << line; });
    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-password");
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"), {title, QStringLiteral("password")}, title);
    ASSERT_TRUE(window.showAndFocus());
    ASSERT_NE(awaitFocusedElementOf(accessibility, window.pid()), nullptr);

    DesktopSession session(accessibility);
    const QString secret = QStringLiteral("secret words");
    session.controller.startSession();
    session.controller.finishSession();
    if (session.controller.state() == VoiceSessionState::finalizing) {
        session.controller.deliverFinalText(session.controller.currentSession(), secret);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return session.controller.state() != VoiceSessionState::finalizing; }, kWaitMs));
    }

    // The field reports its text; every change it saw came before the report.
    window.writeLine("report");
    QList<QByteArray> changes;
    QByteArray line;
    while (!line.startsWith("password-now")) {
        line = window.readLine();
        ASSERT_FALSE(line.isEmpty());
        if (line.startsWith("password-changed"))
            changes << line;
    }
    EXPECT_EQ(line, QByteArray("password-now secret"));
    setPrintSink(nullptr);
    for (const QByteArray &change : changes)
        EXPECT_FALSE(change.contains(secret.toUtf8())) << change.toStdString();
    EXPECT_EQ(session.errors, QStringList{SessionContext::kPasswordFieldMessage});
    for (const QString &logLine : session.logs + printed)
        EXPECT_FALSE(logLine.contains(secret)) << logLine.toStdString();
}

// A focus-replacement read that timed out (the target busy) was taken for an empty field, and
// the final text was written as the field's whole value.
TEST(TextInsertionDesktop, TargetStoppedAcrossTheValueReadKeepsItsText)
{
    AtspiAccessibility reader;
    const QString title = QStringLiteral("parlendo-insert-stopped");
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"),
                         {title, QStringLiteral("text"), QStringLiteral("keep-caret")}, title);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(reader, window.pid());
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->textValue(), QStringLiteral("hello field"));

    // Nothing had the focus at the press; by the commit the field has it, its process stopped.
    FakeAccessibility focus;
    focus.setTrusted(true);
    DesktopSession session(focus);
    session.controller.startSession();
    focus.setFocused(field);
    ASSERT_EQ(::kill(pid_t(window.pid()), SIGSTOP), 0);
    const bool committed = session.finishWith(QStringLiteral("dictated"), 3 * kWaitMs);
    ::kill(pid_t(window.pid()), SIGCONT);
    ASSERT_TRUE(committed);
    // The paste waiting for it arrives at the caret once it runs again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->textValue() == QStringLiteral("hello fielddictated"); }, kWaitMs))
        << field->textValue().value_or(QString()).toStdString();
}

// Calls into the target waited on the GUI thread: a paste into a Qt application froze it while
// the application fetched our clipboard, and a hung target froze it for seconds.
TEST(TextInsertionDesktop, GuiThreadKeepsRunningWhileTheTargetIsStopped)
{
    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-heartbeat");
    FixtureWindow window(QStringLiteral("gtk3_text_window.py"), {title, QStringLiteral("text")}, title);
    ASSERT_TRUE(window.showAndFocus());
    ASSERT_NE(awaitFocusedElementOf(accessibility, window.pid()), nullptr);

    DesktopSession session(accessibility);
    QElapsedTimer sinceBeat;
    qint64 longestGapMs = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceBeat.restart()); });
    ASSERT_EQ(::kill(pid_t(window.pid()), SIGSTOP), 0);
    QTimer::singleShot(3000, [&] { ::kill(pid_t(window.pid()), SIGCONT); });
    sinceBeat.start();
    heartbeat.start(5);
    const bool committed = session.dictate(QStringLiteral("dictated"));
    heartbeat.stop();
    ::kill(pid_t(window.pid()), SIGCONT);
    EXPECT_TRUE(committed);
    EXPECT_LT(longestGapMs, kGuiStallLimitMs);
}

}  // namespace
}  // namespace parlendo
