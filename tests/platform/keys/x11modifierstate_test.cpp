/*
 * Feeds keycodes with a press or release to X11ModifierState and checks what apply() reports,
 * which key keyFor() names and what flags() returns. Tests start from a new state with nothing
 * held. Held keys build up inside the state from one apply() to the next, while the Caps Lock
 * state is passed to flags() by the caller.
 */
#include "platform/keys/linux/x11modifierstate.h"
#include "platform/keys/modifierkeysource.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr unsigned kFnKeycode = 151;

struct KeyCase {
    const char *name;
    unsigned keycode;
    quint16 keyCode;
    quint64 flag;
};

TEST(X11ModifierState, TranslatesEachModifierKeyByKeycode)
{
    const KeyCase cases[] = {
        {"Control_L", 37, ModifierKey::LeftControl, ModifierFlag::Control},
        {"Control_R", 105, ModifierKey::RightControl, ModifierFlag::Control},
        {"Shift_L", 50, ModifierKey::LeftShift, ModifierFlag::Shift},
        {"Shift_R", 62, ModifierKey::RightShift, ModifierFlag::Shift},
        {"Alt_L", 64, ModifierKey::LeftOption, ModifierFlag::Option},
        {"Alt_R, AltGr on many layouts", 108, ModifierKey::RightOption, ModifierFlag::Option},
        {"Super_L", 133, ModifierKey::LeftCommand, ModifierFlag::Command},
        {"Super_R", 134, ModifierKey::RightCommand, ModifierFlag::Command},
        {"XF86Fn", kFnKeycode, ModifierKey::Function, ModifierFlag::Function},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state per case, so a key left held by one case can't add its flag to the next.
        X11ModifierState state(kFnKeycode);
        ASSERT_TRUE(state.apply(c.keycode, true));
        EXPECT_EQ(state.keyFor(c.keycode)->keyCode, c.keyCode);
        EXPECT_EQ(state.flags(false), c.flag);
        ASSERT_TRUE(state.apply(c.keycode, false));
        EXPECT_EQ(state.flags(false), 0u);
    }
}

TEST(X11ModifierState, IgnoresOtherKeysAndRepeats)
{
    X11ModifierState state;
    EXPECT_FALSE(state.apply(38, true));          // "a"
    EXPECT_FALSE(state.apply(kFnKeycode, true));  // no XF86Fn on this keyboard
    EXPECT_TRUE(state.apply(105, true));
    EXPECT_FALSE(state.apply(105, true));
    // 105 is still held here and shares the Control flag with 37, so a release is judged by its
    // own keycode and not by the flag.
    EXPECT_FALSE(state.apply(37, false));  // released without a press
}

TEST(X11ModifierState, ReleasingOneSideKeepsTheFlagWhileTheOtherIsHeld)
{
    X11ModifierState state;
    state.apply(133, true);
    state.apply(134, true);
    state.apply(50, true);
    EXPECT_EQ(state.flags(false), ModifierFlag::Command | ModifierFlag::Shift);
    // 133 is still down, so Command stays set; clearing the flag on either release would lose it.
    state.apply(134, false);
    EXPECT_EQ(state.flags(false), ModifierFlag::Command | ModifierFlag::Shift);
}

TEST(X11ModifierState, CapsLockFlagFollowsTheLockNotTheKey)
{
    X11ModifierState state;
    ASSERT_TRUE(state.apply(66, true));
    EXPECT_EQ(state.keyFor(66)->keyCode, ModifierKey::CapsLock);
    // The press counts as a change, yet a held Caps Lock key adds no flag by itself.
    EXPECT_EQ(state.flags(false), 0u);
    EXPECT_EQ(state.flags(true), ModifierFlag::CapsLock);
}

}  // namespace
}  // namespace parlendo
