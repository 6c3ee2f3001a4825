#include "gtktextwindow.h"
#include "platform/keyinjection/wayland/virtualkeyboardkeyinjector.h"
#include "seatkeyboard.h"
#include "terminalwindow.h"
#include "waylandcopy.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo {
namespace {

using test::GtkTextWindow;
using test::WaylandCopy;

constexpr int kWaitMs = 10000;

// Distinct ideographs 一…, none of them a key of any layout.
QString ideographs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(char16_t(0x4e00 + i));
    return text;
}

class VirtualKeyboardKeyInjectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("GDK_BACKEND", "wayland");
        qputenv("NO_AT_BRIDGE", "1");
    }

    // The GTK fixture's text field (its text selected) with the keyboard focus. The seat has no
    // keyboard before the injector's device: sway gives the new window the keyboard focus only
    // once the device exists.
    std::unique_ptr<GtkTextWindow> focusedField()
    {
        auto window =
            std::make_unique<GtkTextWindow>(QStringLiteral("virtual keyboard target"), GtkTextWindow::Field::text);
        const Result<void> opened = m_keys.open();
        EXPECT_TRUE(opened.ok()) << opened.error().logText().toStdString();
        EXPECT_TRUE(window->awaitFocus()) << window->failure().toStdString();
        return window;
    }

    Result<void> type(const QString &text, const KeyInjector::TargetCheck &onTarget = {})
    {
        m_keys.startText(text);
        for (const QChar character : text) {
            if (Result<void> sent = m_keys.typeCharacter(character, onTarget); !sent)
                return sent;
        }
        m_keys.finishText();
        return {};
    }

    static bool showsText(GtkTextWindow &window, const QString &expected)
    {
        return QTest::qWaitFor([&] { return window.currentText() == expected; }, kWaitMs);
    }

    VirtualKeyboardKeyInjector m_keys;
};

TEST_F(VirtualKeyboardKeyInjectorTest, TypesEnglishAndMandarinExactlyOnce)
{
    for (const QString &text : {QStringLiteral("HELLO，world。"), QStringLiteral("你好世界")}) {
        SCOPED_TRACE(text.toStdString());
        const auto window = focusedField();
        const Result<void> typed = type(text);
        ASSERT_TRUE(typed.ok()) << typed.error().logText().toStdString();
        EXPECT_TRUE(showsText(*window, text)) << window->currentText().value_or("?").toStdString();
        // Asked again after the whole text arrived: a key that came twice would show now.
        EXPECT_EQ(window->currentText(), text);
    }
}

TEST_F(VirtualKeyboardKeyInjectorTest, BackspaceRemovesOneCharacter)
{
    const auto window = focusedField();
    ASSERT_TRUE(type(QStringLiteral("你好世界")).ok());
    ASSERT_TRUE(showsText(*window, QStringLiteral("你好世界")));
    ASSERT_TRUE(m_keys.postBackspace().ok());
    EXPECT_TRUE(showsText(*window, QStringLiteral("你好世"))) << window->currentText().value_or("?").toStdString();
}

// sway focuses the process's window once it is mapped.
bool swayFocuses(qint64 pid)
{
    const QString command = QStringLiteral("[pid=%1] focus").arg(pid);
    return QTest::qWaitFor(
        [&] {
            QProcess swaymsg;
            swaymsg.start(QStringLiteral("swaymsg"), {command});
            return swaymsg.waitForFinished(kWaitMs) && swaymsg.exitCode() == 0;
        },
        kWaitMs);
}

TEST_F(VirtualKeyboardKeyInjectorTest, PasteChordPastesTheClipboard)
{
    const auto window = focusedField();
    const WaylandCopy copy(QStringLiteral("从剪贴板 pasted"));
    ASSERT_TRUE(copy.awaitOffered(kWaitMs));

    ASSERT_TRUE(m_keys.postPaste(PasteChord::control, {}).ok());
    EXPECT_TRUE(showsText(*window, QStringLiteral("从剪贴板 pasted")))
        << window->currentText().value_or("?").toStdString();
}

// A terminal knows Ctrl+Shift+V by the shifted keysym a keyboard sends with Shift (V), and takes
// a plain v under Ctrl+Shift for a ^V: each kind of native terminal gets the clipboard.
TEST_F(VirtualKeyboardKeyInjectorTest, ControlShiftVPastesIntoNativeTerminals)
{
    const struct {
        const char *name;
        test::TerminalWindow::Kind kind;
    } terminals[] = {{"lxterminal", test::TerminalWindow::Kind::lxterminal},
                     {"foot", test::TerminalWindow::Kind::foot}};
    const WaylandCopy copy(QStringLiteral("pasted 到终端"));
    ASSERT_TRUE(copy.awaitOffered(kWaitMs));
    ASSERT_TRUE(m_keys.open().ok());
    for (const auto &terminal : terminals) {
        SCOPED_TRACE(terminal.name);
        const test::TerminalWindow window(terminal.kind, QStringLiteral("virtual keyboard terminal"));
        ASSERT_TRUE(window.isReady());
        ASSERT_TRUE(swayFocuses(window.pid()));

        ASSERT_TRUE(m_keys.postPaste(PasteChord::controlShift, {}).ok());
        EXPECT_TRUE(window.awaitOutput(QStringLiteral("pasted 到终端").toUtf8()))
            << window.output().toHex().toStdString();
    }
}

// An X11 window under XWayland gets the keys too, through XWayland's copy of our keymap.
TEST_F(VirtualKeyboardKeyInjectorTest, TypesIntoAnXWaylandWindow)
{
    qputenv("GDK_BACKEND", "x11");
    const QString text = QStringLiteral("HELLO，world。你好世界");
    const auto window = focusedField();
    ASSERT_TRUE(type(text).ok());
    EXPECT_TRUE(showsText(*window, text)) << window->currentText().value_or("?").toStdString();
}

// Within a text no keycode takes a second character: a window, native or under XWayland (whose
// clients read a keycode's character only when they handle the key), gets every character as it
// was typed, and a text with more distinct characters than free keycodes stops at the first that
// finds none. The next text takes keycodes again.
TEST_F(VirtualKeyboardKeyInjectorTest, NoKeycodeTakesASecondCharacterWithinAText)
{
    for (const char *backend : {"wayland", "x11"}) {
        SCOPED_TRACE(backend);
        qputenv("GDK_BACKEND", backend);
        const auto window = focusedField();
        const QString text = ideographs(300);
        m_keys.startText(text);
        qsizetype typed = 0;
        Result<void> sent;
        while (typed < text.size() && (sent = m_keys.typeCharacter(text.at(typed), {})))
            ++typed;
        m_keys.finishText();
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error().code, "keyinjection.no-keycode");
        EXPECT_GT(typed, 200);
        ASSERT_TRUE(showsText(*window, text.left(typed))) << window->currentText().value_or("?").toStdString();

        ASSERT_TRUE(type(QStringLiteral("完")).ok());
        EXPECT_TRUE(showsText(*window, text.left(typed) + QStringLiteral("完")));
    }
}

TEST_F(VirtualKeyboardKeyInjectorTest, ATargetCheckAnsweringNoHoldsTheKeyBack)
{
    const auto window = focusedField();
    const Result<void> held = type(QStringLiteral("x"), [] { return false; });
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().code, "keyinjection.target-left");
    ASSERT_TRUE(type(QStringLiteral("y"), [] { return true; }).ok());
    EXPECT_TRUE(showsText(*window, QStringLiteral("y"))) << window->currentText().value_or("?").toStdString();
}

// The user still holds the hotkey (here Control) on their own keyboard: our keys do not combine
// with it, or GTK would take Ctrl+A for "select all" and type nothing.
TEST_F(VirtualKeyboardKeyInjectorTest, AModifierTheUserHoldsDoesNotCombineWithOurKeys)
{
    const auto window = focusedField();
    // A second keyboard on the seat, the user's, holding Control as a held hotkey would.
    test::SeatKeyboard user;
    ASSERT_TRUE(user.press(test::SeatKeyboard::kLeftControl));
    ASSERT_TRUE(type(QStringLiteral("ab")).ok());
    EXPECT_TRUE(showsText(*window, QStringLiteral("ab"))) << window->currentText().value_or("?").toStdString();
}

TEST(VirtualKeyboardKeyInjector, WithoutACompositorEveryKeyFailsClearly)
{
    const QTemporaryDir dir;
    struct Case {
        const char *name;
        QString socket;
        const char *code;
    };
    const Case cases[] = {
        {"no socket at the path", dir.filePath(QStringLiteral("absent")), "wayland.connect-failed"},
        {"no display named", QString(), "wayland.no-display"},
    };
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualKeyboardKeyInjector keys(c.socket);
        for (const Result<void> &sent : {keys.open(), keys.typeCharacter(QStringLiteral("a"), {}), keys.postBackspace(),
                                         keys.postPaste(PasteChord::control, {})}) {
            ASSERT_FALSE(sent.ok());
            EXPECT_EQ(sent.error().code.toStdString(), c.code);
        }
    }
    qputenv("WAYLAND_DISPLAY", display);
}

}  // namespace
}  // namespace parlendo
