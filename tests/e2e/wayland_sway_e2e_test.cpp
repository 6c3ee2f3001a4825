// The real parlendoai in a wlroots session: an X11 client under headless sway's XWayland, started
// and stopped by `parlendoai --toggle`, dictating into native Wayland windows of other
// applications through the virtual keyboard and the data-control clipboard.
#include "dictationrig.h"
#include "seatkeyboard.h"
#include "terminalwindow.h"
#include "waylandcopy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace parlendo {
namespace {

using test::DictationRig;
using test::HelperProcess;
using test::waylandClipboard;

constexpr int kWaitMs = DictationRig::kWaitMs;

// The process id of the window sway's tree marks focused, or 0.
qint64 focusedPidIn(const QJsonObject &node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("pid")).toInteger();
    for (const QString &key : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue child : node.value(key).toArray()) {
            if (const qint64 pid = focusedPidIn(child.toObject()))
                return pid;
        }
    }
    return 0;
}

qint64 swayFocusedPid()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!swaymsg.waitForFinished(kWaitMs))
        return 0;
    return focusedPidIn(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
}

bool awaitSwayFocus(qint64 pid)
{
    return QTest::qWaitFor([pid] { return swayFocusedPid() == pid; }, kWaitMs);
}

// Sets an environment variable for the programs started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name),
          m_old(qgetenv(name)),
          m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// Another application's native Wayland window (clipboard_owner) where the user copied text, HTML
// and an image with Ctrl+C before moving on to the target.
class OtherApplicationsCopy {
public:
    OtherApplicationsCopy()
    {
        const ScopedVariable platform("QT_QPA_PLATFORM", "wayland");
        m_owner = std::make_unique<HelperProcess>(QStringLiteral(PARLENDO_CLIPBOARD_OWNER),
                                                  QStringList{QStringLiteral("window")});
    }

    ::testing::AssertionResult copy()
    {
        if (!awaitSwayFocus(m_owner->pid()))
            return ::testing::AssertionFailure() << "sway never focused the window to copy from";
        // A new virtual keyboard's first keys may be lost, as wtype's are: the user presses again.
        const bool copied = QTest::qWaitFor(
            [&] {
                test::runToEnd(QStringLiteral("wtype"), {"-M", "ctrl", "c", "-m", "ctrl"});
                return m_owner->laterOutput().contains("owned");
            },
            kWaitMs);
        if (!copied)
            return ::testing::AssertionFailure() << "Ctrl+C never reached the window to copy from";
        if (!awaitWhole())
            return ::testing::AssertionFailure() << "the copy is not on the clipboard";
        return ::testing::AssertionSuccess();
    }
    // Every format offered again, as the owner gave it, within the rig's wait.
    bool awaitWhole() const
    {
        return QTest::qWaitFor(
            [] {
                return waylandClipboard(QStringLiteral("text/plain")) == "old"
                       && waylandClipboard(QStringLiteral("text/html")) == "<b>old</b>"
                       && waylandClipboard(QStringLiteral("image/png")).startsWith("\x89PNG");
            },
            kWaitMs);
    }
    // The owner never lost the clipboard to anyone.
    bool untouched() { return !m_owner->laterOutput().contains("lost"); }

private:
    std::unique_ptr<HelperProcess> m_owner;
};

enum class Toolkit { gtk, qtQuick };

// A text field in another application's native Wayland window, which sway focuses as it maps.
// Every text the field shows goes to a stamp file, so a test sees how the text arrived.
class NativeField {
public:
    explicit NativeField(Toolkit toolkit) : m_toolkit(toolkit)
    {
        const ScopedVariable stamps("PARLENDO_TEXT_STAMPS", stampPath().toLocal8Bit());
        const QString title = QStringLiteral("parlendo-sway-target");
        if (toolkit == Toolkit::gtk) {
            const ScopedVariable backend("GDK_BACKEND", "wayland");
            m_gtk = std::make_unique<test::GtkTextWindow>(title, test::GtkTextWindow::Field::text);
        } else {
            const ScopedVariable platform("QT_QPA_PLATFORM", "wayland");
            m_quick = std::make_unique<HelperProcess>(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), QStringList{title});
        }
    }

    QString initialText() const
    {
        return m_toolkit == Toolkit::gtk ? QStringLiteral("hello field") : QStringLiteral("quick field");
    }

    // Sway focused the window, and the field itself says it has the focus where it can.
    ::testing::AssertionResult awaitFocus()
    {
        if (m_gtk && !m_gtk->awaitFocus())
            return ::testing::AssertionFailure() << qPrintable(m_gtk->failure());
        if (m_quick && m_quick->firstLine() != "shown")
            return ::testing::AssertionFailure() << "the Qt Quick window never showed";
        if (!awaitSwayFocus(pid()))
            return ::testing::AssertionFailure() << "sway focused pid " << swayFocusedPid() << ", not " << pid();
        return ::testing::AssertionSuccess();
    }

    // Every text the field showed, oldest first.
    QStringList shownTexts() const
    {
        QFile file(stampPath());
        QStringList texts;
        if (!file.open(QIODevice::ReadOnly))
            return texts;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                texts << QString::fromUtf8(line).section(QLatin1Char(' '), 1);
        }
        return texts;
    }

    // Waits until the field shows `text` somewhere in it, and answers what it shows then.
    QString awaitText(const QString &text) const
    {
        QString shown;
        const auto showsIt = [&] {
            const QStringList texts = shownTexts();
            shown = texts.isEmpty() ? initialText() : texts.last();
            return shown.contains(text);
        };
        // Whether it came in time or not, the caller judges what the field shows.
        std::ignore = QTest::qWaitFor(showsIt, kWaitMs);
        return shown;
    }

private:
    qint64 pid() const { return m_gtk ? m_gtk->pid() : m_quick->pid(); }
    QString stampPath() const { return m_dir.filePath(QStringLiteral("stamps")); }

    Toolkit m_toolkit;
    QTemporaryDir m_dir;
    std::unique_ptr<test::GtkTextWindow> m_gtk;
    std::unique_ptr<HelperProcess> m_quick;
};

// A user speaks once the app's own window has let the focus go.
bool appWindowLetsTheFocusGo(DictationRig &rig)
{
    return QTest::qWaitFor([&] { return !rig.app().isWindowActive(QStringLiteral("ParlendoAi")); }, kWaitMs);
}

// The trace lines that end each insertion road.
const QString kWrittenByAccessibility = QStringLiteral("commitFinal AX 成功（已验证） → committed");
const QString kPasted = QStringLiteral("键盘路径完成(typewriter=false) → committed");
const QString kTyped = QStringLiteral("键盘路径完成(typewriter=true) → committed");

// A dictation started and ended by `parlendoai --toggle` that commits along that road.
DictationRig::Dictation byToggleCommitting(const QString &road)
{
    DictationRig::Dictation dictation;
    dictation.trigger = DictationRig::Dictation::Trigger::toggle;
    dictation.committedLine = road;
    return dictation;
}

// The last session line the app printed.
QString sessionLine(DictationRig &rig)
{
    const QString output = rig.app().output();
    return output.mid(output.lastIndexOf(QStringLiteral("desktop session: "))).section(QLatin1Char('\n'), 0, 0);
}

TEST(DictationUnderSway, TheSessionLineNamesTheWlrootsRoads)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::sway});
    ASSERT_TRUE(rig.start());

    const QStringList roads{QStringLiteral("desktop session: family=wlroots"), QStringLiteral(" keys=virtual-keyboard"),
                            QStringLiteral(" clipboard=data-control"), QStringLiteral(" front-app=sway-ipc")};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString line = sessionLine(rig);
            return std::all_of(roads.begin(), roads.end(), [&](const QString &road) { return line.contains(road); });
        },
        kWaitMs))
        << qPrintable(sessionLine(rig));
}

struct FieldCase {
    const char *name;
    Toolkit toolkit;
    QString road;
};

void PrintTo(const FieldCase &field, std::ostream *out) { *out << field.name; }

class DictationUnderSwayInto : public testing::TestWithParam<FieldCase> {};

// GTK takes the text through accessibility, the Qt Quick field by a paste (Ctrl+V on the virtual
// keyboard, the text on the data-control clipboard); either way it lands once, at the caret, and
// the other application's copy, every format of it, is offered again afterwards.
TEST_P(DictationUnderSwayInto, TwoTogglesDictateOnceAndTheOtherCopyComesBack)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::sway});
    ASSERT_TRUE(rig.start());
    OtherApplicationsCopy copy;
    ASSERT_TRUE(copy.copy());
    NativeField target(GetParam().toolkit);
    ASSERT_TRUE(target.awaitFocus());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), byToggleCommitting(GetParam().road)));

    EXPECT_EQ(target.awaitText(DictationRig::kDictatedText), target.initialText() + DictationRig::kDictatedText);
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    EXPECT_TRUE(copy.awaitWhole()) << "clipboard: " << waylandClipboard(QStringLiteral("text/plain")).toStdString();
    // Only the paste borrowed the clipboard.
    EXPECT_EQ(copy.untouched(), GetParam().road != kPasted);
}

INSTANTIATE_TEST_SUITE_P(Fields, DictationUnderSwayInto,
                         testing::Values(FieldCase{"GtkEntry", Toolkit::gtk, kWrittenByAccessibility},
                                         FieldCase{"QtQuickField", Toolkit::qtQuick, kPasted}),
                         [](const testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

struct TerminalCase {
    const char *name;
    test::TerminalWindow::Kind kind;
};

void PrintTo(const TerminalCase &terminal, std::ostream *out) { *out << terminal.name; }

class DictationUnderSwayIntoTerminal : public testing::TestWithParam<TerminalCase> {};

// A native terminal has no editable text (foot not even accessibility): the window's app_id from
// sway, or its accessible role, tells a terminal, which gets Ctrl+Shift+V as a keyboard sends it;
// the program inside reads the text once, and the other application's copy comes back.
TEST_P(DictationUnderSwayIntoTerminal, TheProgramGetsTheTextOnceAndTheOtherCopyComesBack)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::sway});
    ASSERT_TRUE(rig.start());
    OtherApplicationsCopy copy;
    ASSERT_TRUE(copy.copy());
    const ScopedVariable backend("GDK_BACKEND", "wayland");
    const test::TerminalWindow terminal(GetParam().kind, QStringLiteral("parlendo-sway-terminal"));
    ASSERT_TRUE(terminal.isReady());
    ASSERT_TRUE(awaitSwayFocus(terminal.pid()));
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), byToggleCommitting(kPasted)));

    EXPECT_TRUE(terminal.awaitOutput(DictationRig::kDictatedText.toUtf8(), kWaitMs))
        << terminal.output().toHex().toStdString();
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    EXPECT_TRUE(copy.awaitWhole()) << "clipboard: " << waylandClipboard(QStringLiteral("text/plain")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Terminals, DictationUnderSwayIntoTerminal,
                         testing::Values(TerminalCase{"foot", test::TerminalWindow::Kind::foot},
                                         TerminalCase{"lxterminal", test::TerminalWindow::Kind::lxterminal}),
                         [](const testing::TestParamInfo<TerminalCase> &info) { return std::string(info.param.name); });

// With the typewriter on, a field that takes no accessibility write gets Mandarin key by key from
// the virtual keyboard, each character once and in order, and the clipboard is never touched.
TEST(DictationUnderSway, TheTypewriterTypesMandarinIntoANativeQtFieldWithoutTheClipboard)
{
    DictationRig rig({DictationRig::WindowManager::none, true, DictationRig::Session::sway, true});
    ASSERT_TRUE(rig.start());
    OtherApplicationsCopy copy;
    ASSERT_TRUE(copy.copy());
    NativeField target(Toolkit::qtQuick);
    ASSERT_TRUE(target.awaitFocus());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));

    ASSERT_TRUE(rig.dictate(DictationRig::mandarinWav(), byToggleCommitting(kTyped)));

    const QString spoken = DictationRig::kDictatedMandarin;
    EXPECT_EQ(target.awaitText(spoken), target.initialText() + spoken);
    QStringList keyByKey;
    for (qsizetype typed = 1; typed <= spoken.size(); ++typed)
        keyByKey << target.initialText() + spoken.left(typed);
    EXPECT_EQ(target.shownTexts(), keyByKey);
    EXPECT_EQ(rig.historyTexts(), QStringList{spoken});
    EXPECT_TRUE(copy.untouched());
    EXPECT_TRUE(copy.awaitWhole());
}

// What sway ran for the keys tapped meanwhile, up to F12 (bound here to a nop of the test's own),
// which shows that every earlier key was handled: sway handles keys in order.
class SwayBindingEvents {
public:
    SwayBindingEvents()
    {
        QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("bindsym --no-warn F12 nop test-probe")});
        m_events.start(QStringLiteral("swaymsg"),
                       {QStringLiteral("-m"), QStringLiteral("-t"), QStringLiteral("subscribe"), QStringLiteral("[\"binding\"]")});
        m_events.waitForStarted(kWaitMs);
    }
    ~SwayBindingEvents()
    {
        m_events.kill();
        m_events.waitForFinished(kWaitMs);
        QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("unbindsym F12")});
    }

    // Everything sway reported up to the probe's event.
    QString untilProbe(test::SeatKeyboard &keyboard)
    {
        QString seen;
        QTest::qWaitFor(
            [&] {
                keyboard.tap(test::SeatKeyboard::kF12);
                seen += QString::fromUtf8(m_events.readAll());
                return seen.contains(QStringLiteral("test-probe"));
            },
            kWaitMs);
        return seen;
    }

private:
    QProcess m_events;
};

// The hotkey held on the seat's keyboard, which sway keeps for its binding: a dictation lands once
// in the native field; once the app has quit, sway runs nothing of it for the key any more.
TEST(HotkeyUnderSway, AHeldRightControlDictatesOnceAndItsBindingsGoWithTheApp)
{
    test::SeatKeyboard keyboard;
    ASSERT_TRUE(keyboard.isReady());
    {
        DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::sway});
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sessionLine(rig).contains(QStringLiteral(" hotkey=sway-bindings")); },
                                    kWaitMs))
            << qPrintable(sessionLine(rig));
        NativeField target(Toolkit::gtk);
        ASSERT_TRUE(target.awaitFocus());
        ASSERT_TRUE(appWindowLetsTheFocusGo(rig));
        DictationRig::Dictation held;
        held.trigger = DictationRig::Dictation::Trigger::keyboard;
        held.holdKey = [&](bool down) {
            down ? keyboard.press(test::SeatKeyboard::kRightControl) : keyboard.release(test::SeatKeyboard::kRightControl);
        };
        held.committedLine = kWrittenByAccessibility;

        ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), held)) << qPrintable(rig.app().output());

        EXPECT_EQ(target.awaitText(DictationRig::kDictatedText), target.initialText() + DictationRig::kDictatedText);
        EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
        ASSERT_EQ(rig.app().terminate(SIGTERM), 0);
    }
    SwayBindingEvents events;

    keyboard.tap(test::SeatKeyboard::kRightControl);

    const QString seen = events.untilProbe(keyboard);
    EXPECT_TRUE(seen.contains(QStringLiteral("test-probe"))) << qPrintable(seen);
    EXPECT_FALSE(seen.contains(QStringLiteral("parlendo-"))) << qPrintable(seen);
}

}  // namespace
}  // namespace parlendo
