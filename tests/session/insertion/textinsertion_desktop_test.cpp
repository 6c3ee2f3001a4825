// The insertion against real applications under Xvfb with the accessibility bus: each result is
// read back through AT-SPI or from the target's own report of what it pasted.

#include "core/log.h"
#include "gtktextwindow.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "platform/clipboard/linux/qtclipboard.h"
#include "platform/keyinjection/linux/xtestkeyinjector.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "session/context/appnotifier.h"
#include "session/fake/fakefinaltextports.h"
#include "session/fake/fakesessionports.h"
#include "session/insertion/finaltextprocessor.h"
#include "session/insertion/textinserter.h"
#include "session/voiceinputsessioncontroller.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;

using test::focusWindowNamed;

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
    bool showAndFocus() { return readLine().startsWith("shown") && focusWindowNamed(m_title); }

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
        controller.onError = [this](const QString &line) { errors << line; };
        inserter.attach(controller);
        processor.attach(controller);
    }

    // Captures the focus, releases, and hands over the final text; true once committed.
    bool dictate(const QString &text)
    {
        controller.startSession();
        controller.finishSession();
        if (!QTest::qWaitFor([&] { return controller.state() == VoiceSessionState::finalizing; }, kWaitMs))
            return false;
        controller.deliverFinalText(controller.currentSession(), text);
        return QTest::qWaitFor([&] { return controller.state() == VoiceSessionState::committed; }, kWaitMs);
    }

    Accessibility &accessibility;
    QtScheduler scheduler;
    FakeSessionSettings sessionSettings;
    FakeFinalTextSettings settings;
    FakeModifierKeySource keys;
    FakeSleepNotifier sleep;
    FakeLocalAudioCapture audio;
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch dispatch;
    QtClipboard clipboard;
    XTestKeyInjector keyInjector{scheduler};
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

TEST(TextInsertionDesktop, PasteRoadFillsQtQuickFieldAndPutsEveryClipboardFormatBack)
{
    AtspiAccessibility accessibility;
    const QString title = QStringLiteral("parlendo-insert-quick");
    FixtureWindow window(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title}, title, true);
    ASSERT_TRUE(window.showAndFocus());
    const AccessibleElementPtr field = awaitFocusedElementOf(accessibility, window.pid());
    ASSERT_NE(field, nullptr);

    DesktopSession session(accessibility);
    const ClipboardSnapshot old{{{QStringLiteral("text/plain"), QByteArray("old")},
                                 {QStringLiteral("text/html"), QByteArray("<b>old</b>")},
                                 {QStringLiteral("application/x-parlendo-test"), QByteArray("\x01\x02", 2)}}};
    session.clipboard.restore(old);
    ASSERT_TRUE(session.dictate(QStringLiteral("dictated")));

    EXPECT_TRUE(QTest::qWaitFor([&] { return field->textValue() == QStringLiteral("quick fielddictated"); }, kWaitMs))
        << field->textValue().value_or(QString()).toStdString();
    auto hasEveryOldFormat = [&] {
        const ClipboardSnapshot now = session.clipboard.snapshot();
        return std::all_of(old.formats.cbegin(), old.formats.cend(),
                           [&](const auto &format) { return now.formats.contains(format); });
    };
    EXPECT_TRUE(QTest::qWaitFor(hasEveryOldFormat, kWaitMs));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.keyInjector.hasTemporaryMappings(); }, kWaitMs));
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

}  // namespace
}  // namespace parlendo
