#include "platform/keyinjection/linux/xtestkeyinjector.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace parlendo {
namespace {

using Stage = XTestKeyInjector::Stage;

constexpr unsigned kControlR = 105;
constexpr unsigned kShiftL = 50;
constexpr int kWaitMs = 5000;

// Distinct ideographs 一…, which no key of the test layout gives: typed on spares.
QString ideographs(int count, int from = 0)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(char16_t(0x4e00 + from + i));
    return text;
}

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;

// The user at the keyboard and the server's view of it, on an X connection of the test's own.
class User {
public:
    User() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {}
    Display *display() const { return m_display.get(); }
    void key(unsigned keycode, bool press)
    {
        XTestFakeKeyEvent(display(), keycode, press ? True : False, CurrentTime);
        XSync(display(), False);
    }
    bool serverHolds(unsigned keycode) const
    {
        char keys[32] = {};
        XQueryKeymap(display(), keys);
        return keys[keycode / 8] & (1 << (keycode % 8));
    }
    // The keysyms the server's keymap gives the keycode now (level 0).
    unsigned long keysymAt(unsigned keycode) const
    {
        int perKeycode = 0;
        KeySym *syms = XGetKeyboardMapping(display(), KeyCode(keycode), 1, &perKeycode);
        const unsigned long keysym = syms && perKeycode > 0 ? syms[0] : NoSymbol;
        XFree(syms);
        return keysym;
    }
    // How many keycodes the layout leaves empty.
    int emptyKeycodes() const
    {
        int minKeycode = 0, maxKeycode = 0;
        XDisplayKeycodes(display(), &minKeycode, &maxKeycode);
        int empty = 0;
        for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
            int perKeycode = 0;
            KeySym *syms = XGetKeyboardMapping(display(), KeyCode(keycode), 1, &perKeycode);
            bool none = true;
            for (int i = 0; syms && i < perKeycode; ++i)
                none = none && syms[i] == NoSymbol;
            empty += none ? 1 : 0;
            XFree(syms);
        }
        return empty;
    }

private:
    DisplayPtr m_display;
};

// A top-level window on a connection of its own that reads its key presses only when asked, as
// a stopped or busy client does: each key is looked up in the keymap as it is then.
class SlowWindow {
public:
    SlowWindow() : m_display(XOpenDisplay(nullptr), XCloseDisplay)
    {
        Display *d = m_display.get();
        m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(d, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(d, m_window);
        XEvent event;
        XWindowEvent(d, m_window, StructureNotifyMask, &event);
        while (event.type != MapNotify)
            XWindowEvent(d, m_window, StructureNotifyMask, &event);
    }
    ~SlowWindow() { XDestroyWindow(m_display.get(), m_window); }
    unsigned long window() const { return m_window; }
    void focus()
    {
        XSetInputFocus(m_display.get(), m_window, RevertToParent, CurrentTime);
        XSync(m_display.get(), False);
    }
    bool hasFocus() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display.get(), &focus, &revert);
        return focus == m_window;
    }
    // The characters of the key presses received so far, each read in the keymap of now.
    QString readKeys()
    {
        Display *d = m_display.get();
        XSync(d, False);
        QString text;
        XEvent event;
        while (XCheckWindowEvent(d, m_window, KeyPressMask, &event)) {
            int perKeycode = 0;
            KeySym *syms = XGetKeyboardMapping(d, KeyCode(event.xkey.keycode), 1, &perKeycode);
            const KeySym keysym = syms && perKeycode > 0 ? syms[0] : NoSymbol;
            XFree(syms);
            if (IsModifierKey(keysym))
                continue;
            // Unicode keysyms carry the code point; Latin-1 ones are the code point.
            const char32_t codePoint = keysym >= 0x01000000 ? char32_t(keysym & 0xffffff) : char32_t(keysym);
            text += QString::fromUcs4(&codePoint, 1);
        }
        return text;
    }

private:
    DisplayPtr m_display;
    unsigned long m_window = 0;
};

// The typing of a text while the user holds Right Control, the hotkey, as after a press during
// the typing; the key source of this process listens.
class HeldHotkeyTyping : public testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&source, &ModifierKeySource::modifiersChanged, [this](quint16 key, quint64 flags) {
            if (key == ModifierKey::RightControl)
                controlHeld = flags & ModifierFlag::Control;
            if (key == ModifierKey::LeftShift && (flags & ModifierFlag::Shift))
                shiftPressFlags = flags;
        });
        const Result<void> started = source.start();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().logText());
        user.key(kControlR, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controlHeld == true; }, kWaitMs));
    }
    void TearDown() override
    {
        if (user.serverHolds(kControlR))
            user.key(kControlR, false);
    }
    // The flags the key source gives a press of Shift by the user: every event sent before it has
    // been handled by then.
    std::optional<quint64> flagsOfAShiftPress()
    {
        shiftPressFlags.reset();
        user.key(kShiftL, true);
        user.key(kShiftL, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shiftPressFlags.has_value(); }, kWaitMs));
        return shiftPressFlags;
    }

    OwnKeyEvents own;
    XInput2ModifierKeySource source{own};
    XTestKeyInjector injector{own};
    User user;
    std::optional<bool> controlHeld;  // as the key source last reported Right Control
    std::optional<quint64> shiftPressFlags;
};

struct ReleaseCase {
    const char *name;
    Stage stage;          // where in the second character's sending the user lets go
    bool sourceSeesFirst;  // the key source handles the release before the sending goes on
};

class HotkeyReleasedDuringTheTyping : public HeldHotkeyTyping, public testing::WithParamInterface<ReleaseCase> {};

// The user let go of the hotkey while our release of it was in effect: the server dropped the
// user's release, and our re-press left the key down for good.
TEST_P(HotkeyReleasedDuringTheTyping, RightControlEndsUpUp)
{
    const ReleaseCase c = GetParam();
    int keys = 0;
    bool released = false;
    injector.setStageHook([&](Stage stage) {
        keys += stage == Stage::beforeKey ? 1 : 0;
        if (released || keys != 2 || stage != c.stage)
            return;
        released = true;
        user.key(kControlR, false);
        if (c.sourceSeesFirst) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return controlHeld == false; }, kWaitMs));
        }
    });
    injector.startText({});
    for (const QChar character : QStringLiteral("abc"))
        ASSERT_TRUE(injector.typeCharacter(character, {}).ok());
    injector.finishText();
    ASSERT_TRUE(released);

    EXPECT_EQ(flagsOfAShiftPress(), ModifierFlag::Shift);
    EXPECT_EQ(controlHeld, false);
    EXPECT_FALSE(user.serverHolds(kControlR));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HotkeyReleasedDuringTheTyping,
    testing::Values(ReleaseCase{"WhileOurReleaseIsInEffect", Stage::afterChord, false},
                    ReleaseCase{"WhileOurReleaseIsInEffectSeenAtOnce", Stage::afterChord, true},
                    ReleaseCase{"BetweenTwoCharacters", Stage::beforeKey, false},
                    ReleaseCase{"BetweenTwoCharactersSeenAtOnce", Stage::beforeKey, true}),
    [](const testing::TestParamInfo<ReleaseCase> &info) { return std::string(info.param.name); });

TEST_F(HeldHotkeyTyping, AHotkeyHeldThroughTheTypingStaysDown)
{
    injector.startText({});
    for (const QChar character : QStringLiteral("abc"))
        ASSERT_TRUE(injector.typeCharacter(character, {}).ok());
    injector.finishText();

    EXPECT_EQ(flagsOfAShiftPress(), ModifierFlag::Shift | ModifierFlag::Control);
    EXPECT_EQ(controlHeld, true);
    EXPECT_TRUE(user.serverHolds(kControlR));
    user.key(kControlR, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controlHeld == false; }, kWaitMs));
    EXPECT_EQ(flagsOfAShiftPress(), ModifierFlag::Shift);
    EXPECT_FALSE(user.serverHolds(kControlR));
}

// A stopped target reads its keys after the typing, even after the next text began: every
// character it reads must still be the one typed.
TEST(XTestKeyInjectorSpares, ATargetReadingLateGetsEveryCharacterOfTwoTexts)
{
    User user;
    SlowWindow target;
    target.focus();
    // Every spare the layout leaves, more than a small fixed set would be: the first text takes
    // all but two, the second the two left and one the first had.
    const int spares = user.emptyKeycodes();
    ASSERT_GT(spares, 16);
    OwnKeyEvents own;
    XTestKeyInjector injector(own);
    const QString first = ideographs(spares - 2) + ideographs(2);
    const QString second = ideographs(2, spares - 2) + ideographs(1) + QStringLiteral("a");
    injector.startText({});
    for (const QChar character : first)
        ASSERT_TRUE(injector.typeCharacter(character, {}).ok());
    injector.finishText();
    injector.startText({});
    for (const QChar character : second)
        ASSERT_TRUE(injector.typeCharacter(character, {}).ok());
    injector.finishText();

    EXPECT_EQ(target.readKeys(), first + second);
}

TEST(XTestKeyInjectorSpares, NoSpareCarriesTwoCharactersOfATextAndEveryOneIsPutBackAtTheEnd)
{
    User user;
    SlowWindow target;
    target.focus();
    const int spares = user.emptyKeycodes();
    ASSERT_GT(spares, 16);
    std::map<unsigned, unsigned long> borrowed;
    {
        OwnKeyEvents own;
        XTestKeyInjector injector(own);
        injector.startText({});
        const QString text = ideographs(spares);
        for (const QChar character : text)
            ASSERT_TRUE(injector.typeCharacter(character, {}).ok()) << spares;
        borrowed = injector.temporaryMappings();
        EXPECT_EQ(int(borrowed.size()), spares);
        std::set<unsigned long> keysyms;
        for (const auto &[keycode, keysym] : borrowed) {
            EXPECT_EQ(user.keysymAt(keycode), keysym);
            keysyms.insert(keysym);
        }
        EXPECT_EQ(int(keysyms.size()), spares);

        // One more distinct character than there are spares.
        const Result<void> beyond = injector.typeCharacter(QStringLiteral("€"), {});
        ASSERT_FALSE(beyond.ok());
        EXPECT_EQ(beyond.error().code, QStringLiteral("keyinjection.no-keycode"));
        injector.finishText();
        EXPECT_EQ(target.readKeys(), text);

        injector.startText({});
        ASSERT_TRUE(injector.typeCharacter(QStringLiteral("€"), {}).ok());
        EXPECT_EQ(target.readKeys(), QStringLiteral("€"));
    }
    for (const auto &[keycode, keysym] : borrowed)
        EXPECT_EQ(user.keysymAt(keycode), NoSymbol) << keycode;
}

struct FocusMoveCase {
    const char *name;
    Stage stage;
};

class FocusMovedBeforeAKey : public testing::TestWithParam<FocusMoveCase> {};

// The focus moved while a spare was being mapped, or between the target check's answer and the
// key: the key is held back, and the window that has the focus now gets nothing.
TEST_P(FocusMovedBeforeAKey, TheKeyIsHeldBack)
{
    SlowWindow target;
    SlowWindow other;
    target.focus();
    OwnKeyEvents own;
    XTestKeyInjector injector(own);
    injector.setStageHook([&](Stage stage) {
        if (stage == GetParam().stage)
            other.focus();
    });
    const Result<void> typed = injector.typeCharacter(QStringLiteral("。"), [&] { return target.hasFocus(); });

    ASSERT_FALSE(typed.ok());
    EXPECT_EQ(typed.error().code, QStringLiteral("keyinjection.target-left"));
    User user;
    user.key(38, true);  // the user's 'a' after it: whatever came before it has arrived
    user.key(38, false);
    EXPECT_EQ(other.readKeys(), QStringLiteral("a"));
    EXPECT_EQ(target.readKeys(), QString());
}

INSTANTIATE_TEST_SUITE_P(XTestKeyInjectorTarget, FocusMovedBeforeAKey,
                         testing::Values(FocusMoveCase{"WhileASpareIsMapped", Stage::keymapChanged},
                                         FocusMoveCase{"AfterTheTargetCheck", Stage::targetChecked}),
                         [](const testing::TestParamInfo<FocusMoveCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parlendo
