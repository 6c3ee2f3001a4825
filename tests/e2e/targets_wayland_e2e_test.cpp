// The real parlendoai in a Wayland session (an X11 client under a headless compositor's
// XWayland), dictating into applications people type into, each running natively on Wayland as
// Debian ships it: the text lands once, at the caret, after what the user typed while the
// recording ran; another application's clipboard is whole again afterwards; the history holds what
// the application shows. One test program per compositor (sway, mutter, KWin), each on services
// of its own, so the compositors run side by side. An application that cannot start under the
// compositor here is skipped with the last line it printed.
#include "dictationrig.h"
#include "kwinuserkeyboard.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "seatkeyboard.h"
#include "targetapps.h"
#include "targetcells.h"
#include "terminalwindow.h"
#include "waylandcopy.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <functional>
#include <memory>
#include <optional>

namespace parlendo {
namespace {

using test::DictationRig;
using test::EditorApp;
using test::fieldText;
using test::PageField;
using test::TerminalApp;
using test::TerminalWindow;

constexpr DictationRig::Session kSession = DictationRig::Session::PARLENDO_TARGETS_SESSION;

// The cells are named after their session (sway/…, mutter/…, kwin/…): the three programs hold
// the same cases, and CTest tells tests apart by name alone.
#define PARLENDO_INSTANTIATE_IN_SESSION(session, ...) INSTANTIATE_TEST_SUITE_P(session, __VA_ARGS__)
constexpr int kWaitMs = DictationRig::kWaitMs;

// The user's keyboard, as the compositor takes one from outside: sway's virtual keyboard, KWin's
// fake input, mutter's remote desktop. Keys are evdev codes; each returns once the compositor has
// it, and keys arrive in order.
class UserKeyboard {
public:
    UserKeyboard()
    {
        switch (kSession) {
        case DictationRig::Session::sway:
            m_seat = std::make_unique<test::SeatKeyboard>();
            break;
        case DictationRig::Session::kwin:
            m_kwin = std::make_unique<test::KWinUserKeyboard>();
            break;
        case DictationRig::Session::mutter:
            openRemoteDesktop();
            break;
        case DictationRig::Session::x11:
            break;
        }
        // A new device's first key may be lost: spend it on a key that types nothing.
        tap(KEY_LEFTSHIFT);
    }
    ~UserKeyboard()
    {
        if (!m_session.isEmpty())
            call(m_session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("Stop"), {});
    }

    bool isReady() const
    {
        return (m_seat && m_seat->isReady()) || (m_kwin && m_kwin->isReady()) || !m_session.isEmpty();
    }
    QString failure() const { return m_kwin ? m_kwin->failure() : QString(); }

    void key(std::uint32_t code, bool down)
    {
        if (m_seat)
            down ? m_seat->press(code) : m_seat->release(code);
        else if (m_kwin)
            down ? m_kwin->press(code) : m_kwin->release(code);
        else if (!m_session.isEmpty())
            call(m_session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
                 QStringLiteral("NotifyKeyboardKeycode"), {QVariant::fromValue(code), down});
    }
    void tap(std::uint32_t code)
    {
        key(code, true);
        key(code, false);
    }
    // Presses the keys in order and lets them go in reverse, as a chord.
    void chord(std::initializer_list<std::uint32_t> codes)
    {
        for (std::uint32_t code : codes)
            key(code, true);
        for (auto it = std::rbegin(codes); it != std::rend(codes); ++it)
            key(*it, false);
    }
    void typeZz()
    {
        tap(KEY_Z);
        tap(KEY_Z);
    }

private:
    static QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                             const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, kWaitMs);
    }
    void openRemoteDesktop()
    {
        const QDBusMessage created =
            call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                 QStringLiteral("CreateSession"), {});
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
            return;
        const QString session = created.arguments().constFirst().value<QDBusObjectPath>().path();
        const QDBusMessage started =
            call(session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("Start"), {});
        if (started.type() == QDBusMessage::ReplyMessage)
            m_session = session;
    }

    std::unique_ptr<test::SeatKeyboard> m_seat;
    std::unique_ptr<test::KWinUserKeyboard> m_kwin;
    QString m_session;  // mutter's remote desktop session
};

// Another application's copy with text, HTML and an image: under mutter an X11 client's, which
// mutter hands to Wayland windows; under KWin and sway a data-control client's, as a clipboard
// manager holds it.
class OtherApplicationsCopy {
public:
    OtherApplicationsCopy()
    {
        if (kSession == DictationRig::Session::mutter) {
            m_x11.emplace();
            return;
        }
        m_owner = std::make_unique<test::HelperProcess>(QStringLiteral(PARLENDO_DATA_CONTROL_OWNER));
        EXPECT_EQ(m_owner->firstLine(), QByteArray("owned"));
        m_offered = offeredNow();
        EXPECT_TRUE(m_offered.constLast().startsWith("\x89PNG"));
    }
    // Every format is offered again as the owner offered it.
    bool awaitWhole()
    {
        if (m_x11)
            return m_x11->awaitClipboardWhole();
        return QTest::qWaitFor([&] { return offeredNow() == m_offered; }, kWaitMs);
    }

private:
    static QByteArrayList offeredNow()
    {
        QByteArrayList now;
        for (const char *type : {"text/plain", "text/html", "image/png"})
            now.append(test::waylandClipboard(QString::fromLatin1(type)));
        return now;
    }

    std::optional<test::ForeignClipboard> m_x11;
    std::unique_ptr<test::HelperProcess> m_owner;
    QByteArrayList m_offered;
};

// The app started in the session; under mutter the remote desktop portal's dialog is answered
// "allow", as the user does at the app's start.
::testing::AssertionResult startInSession(DictationRig &rig)
{
    if (::testing::AssertionResult started = rig.start(); !started)
        return started;
    if (kSession != DictationRig::Session::mutter)
        return ::testing::AssertionSuccess();
    if (!test::runToEnd(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(PARLENDO_FIXTURES_DIR "/remote_desktop_dialog.py"), QStringLiteral("accept")},
                        kWaitMs))
        return ::testing::AssertionFailure() << "the portal's dialog could not be answered";
    if (!rig.waitForCount(QStringLiteral(" keys=portal "), 1))
        return ::testing::AssertionFailure() << "the portal gave no keys:\n" << qPrintable(rig.app().output());
    return ::testing::AssertionSuccess();
}

// A user speaks once the app's own window has let the focus go.
bool appWindowLetsTheFocusGo(DictationRig &rig)
{
    return QTest::qWaitFor([&] { return !rig.app().isWindowActive(QStringLiteral("ParlendoAi")); }, kWaitMs);
}

// A dictation started and ended by `parlendoai --toggle`, with `typing` while it records.
DictationRig::Dictation toggledWhile(std::function<void()> typing)
{
    DictationRig::Dictation dictation;
    dictation.trigger = DictationRig::Dictation::Trigger::toggle;
    dictation.beforeRelease = std::move(typing);
    return dictation;
}

DictationRig::Options rigFor(Language language)
{
    DictationRig::Options options;
    options.session = kSession;
    options.mandarin = language == Language::mandarin;
    options.mixed = language == Language::mixed;
    return options;
}

// The dictation went in once: one commit, one history row.
void expectOneCommitInTheHistory(DictationRig &rig, Language language)
{
    EXPECT_EQ(rig.count(QStringLiteral("→ committed")), 1) << qPrintable(rig.app().output());
    EXPECT_EQ(rig.historyTexts(), QStringList{dictatedText(language)});
}

// One dictation into the field in front of `app`: the user types kTyped at the caret while it
// records, and the field, as `shown` reads it, goes from `before` + `after` to `before` + the
// dictation + `after` (`before` ends with what was typed).
void dictateBetween(DictationRig &rig, Language language, UserKeyboard &keyboard, const AccessibleElement &field,
                    const QString &before, const QString &after,
                    const std::function<QString(const AccessibleElement &)> &shown)
{
    ASSERT_TRUE(rig.dictate(wavOf(language), toggledWhile([&] {
                                keyboard.typeZz();
                                ASSERT_TRUE(QTest::qWaitFor([&] { return shown(field) == before + after; }, kWaitMs))
                                    << qPrintable(shown(field));
                            })));
    const QString expected = before + dictatedText(language) + after;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(field) == expected; }, kWaitMs)) << qPrintable(shown(field));
    expectOneCommitInTheHistory(rig, language);
}

class DictationIntoAnEditor : public testing::TestWithParam<Cell<EditorApp>> {};

// The caret goes to the start of the second line and the user types there during the recording:
// the dictation follows what was typed, in the middle of the document, once.
TEST_P(DictationIntoAnEditor, TheTextLandsOnceAtTheCaretAfterWhatTheUserTyped)
{
    const Cell<EditorApp> cell = GetParam();
    DictationRig rig(rigFor(cell.language));
    ASSERT_TRUE(startInSession(rig));
    OtherApplicationsCopy copy;
    UserKeyboard keyboard;
    ASSERT_TRUE(keyboard.isReady()) << qPrintable(keyboard.failure());
    AtspiAccessibility accessibility;
    accessibility.followWaylandSession(qEnvironmentVariable("SWAYSOCK"));
    const test::Editor editor(kSession, cell.app);
    bool ended = false;
    const AccessibleElementPtr field = test::awaitFrontField(accessibility, editor.app(), kDocument, fieldText, &ended);
    if (ended)
        GTEST_SKIP() << qPrintable(editor.app().failedStart());
    ASSERT_TRUE(field) << "no field of " << cell.app.name << " in front showing the document";
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));
    keyboard.chord({KEY_LEFTCTRL, KEY_HOME});
    keyboard.tap(KEY_DOWN);

    dictateBetween(rig, cell.language, keyboard, *field, QStringLiteral("first line\n") + kTyped,
                   QStringLiteral("second line"), fieldText);
    EXPECT_TRUE(copy.awaitWhole());
}

PARLENDO_INSTANTIATE_IN_SESSION(PARLENDO_TARGETS_SESSION, DictationIntoAnEditor,
                                testing::ValuesIn(inEachLanguage(test::editorsIn(kSession))), cellName<EditorApp>);

QString pageText(const AccessibleElement &field) { return test::pageText(fieldText(field)); }

class DictationIntoAWebPage : public testing::TestWithParam<Cell<PageField>> {};

TEST_P(DictationIntoAWebPage, TheTextLandsOnceAtTheCaretAfterWhatTheUserTyped)
{
    const Cell<PageField> cell = GetParam();
    const PageField &page = cell.app;
    DictationRig rig(rigFor(cell.language));
    ASSERT_TRUE(startInSession(rig));
    OtherApplicationsCopy copy;
    UserKeyboard keyboard;
    ASSERT_TRUE(keyboard.isReady()) << qPrintable(keyboard.failure());
    AtspiAccessibility accessibility;
    accessibility.followWaylandSession(qEnvironmentVariable("SWAYSOCK"));
    const test::Browser browser(kSession, page);
    bool ended = false;
    const AccessibleElementPtr field =
        test::awaitFrontField(accessibility, browser.app(), test::initialPageText(page), pageText, &ended);
    if (ended)
        GTEST_SKIP() << qPrintable(browser.app().failedStart());
    ASSERT_TRUE(field) << "no field of the page in front";
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));

    dictateBetween(rig, cell.language, keyboard, *field, page.before, page.after, pageText);
    EXPECT_TRUE(copy.awaitWhole());
}

PARLENDO_INSTANTIATE_IN_SESSION(PARLENDO_TARGETS_SESSION, DictationIntoAWebPage,
                                testing::ValuesIn(inEachLanguage(test::pageFieldsIn(kSession))), cellName<PageField>);

class DictationIntoATerminal : public testing::TestWithParam<Cell<TerminalApp>> {};

// The program inside the terminal reads the user's keys typed during the recording, then the
// dictation, once: the terminal's paste chord brings it.
TEST_P(DictationIntoATerminal, TheProgramGetsTheTextOnceAfterWhatTheUserTyped)
{
    const Cell<TerminalApp> cell = GetParam();
    DictationRig rig(rigFor(cell.language));
    ASSERT_TRUE(startInSession(rig));
    OtherApplicationsCopy copy;
    UserKeyboard keyboard;
    ASSERT_TRUE(keyboard.isReady()) << qPrintable(keyboard.failure());
    std::unique_ptr<TerminalWindow> terminal;
    {
        const test::NativeToolkits toolkits;
        terminal = std::make_unique<TerminalWindow>(cell.app.kind, QStringLiteral("parlendo-target-")
                                                                       + QString::fromLatin1(cell.app.name));
    }
    if (!terminal->isReady() && !terminal->failedStart().isEmpty())
        GTEST_SKIP() << qPrintable(terminal->failedStart());
    ASSERT_TRUE(terminal->isReady()) << qPrintable(terminal->failedStart());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));

    ASSERT_TRUE(rig.dictate(wavOf(cell.language), toggledWhile([&] {
                                keyboard.typeZz();
                                ASSERT_TRUE(terminal->awaitOutput(kTyped.toUtf8(), kWaitMs))
                                    << terminal->output().toStdString();
                            })));

    const QByteArray expected = (kTyped + dictatedText(cell.language)).toUtf8();
    EXPECT_TRUE(terminal->awaitOutput(expected, kWaitMs)) << terminal->output().toStdString();
    expectOneCommitInTheHistory(rig, cell.language);
    EXPECT_TRUE(copy.awaitWhole());
}

PARLENDO_INSTANTIATE_IN_SESSION(PARLENDO_TARGETS_SESSION, DictationIntoATerminal,
                                testing::ValuesIn(inEachLanguage(test::terminalsIn(kSession))), cellName<TerminalApp>);

}  // namespace
}  // namespace parlendo
