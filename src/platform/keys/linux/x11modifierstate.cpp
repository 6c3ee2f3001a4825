/*
 * Turns X keycode presses and releases into modifier flags: apply() records each change in m_held,
 * and flags() folds the held keys into one mask. Both go through keyFor(), so only keycodes it
 * recognises are ever recorded by apply().
 */
#include "platform/keys/linux/x11modifierstate.h"

#include "platform/keys/modifierkeysource.h"

namespace parlendo {

namespace {

struct KeycodeEntry {
    unsigned keycode;
    X11ModifierState::Key key;
};

// Command = Super, Option = Alt, Control = Ctrl.
constexpr KeycodeEntry kKeycodes[] = {
    {37, {ModifierKey::LeftControl, ModifierFlag::Control}},    // Control_L
    {105, {ModifierKey::RightControl, ModifierFlag::Control}},  // Control_R
    {50, {ModifierKey::LeftShift, ModifierFlag::Shift}},        // Shift_L
    {62, {ModifierKey::RightShift, ModifierFlag::Shift}},       // Shift_R
    {64, {ModifierKey::LeftOption, ModifierFlag::Option}},      // Alt_L
    {108, {ModifierKey::RightOption, ModifierFlag::Option}},    // Alt_R or AltGr
    {133, {ModifierKey::LeftCommand, ModifierFlag::Command}},   // Super_L
    {134, {ModifierKey::RightCommand, ModifierFlag::Command}},  // Super_R
    {66, {ModifierKey::CapsLock, 0}},                           // Caps_Lock
};

}  // namespace

std::optional<X11ModifierState::Key> X11ModifierState::keyFor(unsigned keycode) const
{
    // Zero means no Fn key is set. Checked before the table, so an Fn keycode of 108 yields
    // Function, not RightOption.
    if (m_fnKeycode != 0 && keycode == m_fnKeycode)
        return Key{ModifierKey::Function, ModifierFlag::Function};
    for (const KeycodeEntry &entry : kKeycodes) {
        if (entry.keycode == keycode)
            return entry.key;
    }
    return std::nullopt;
}

bool X11ModifierState::apply(unsigned keycode, bool pressed)
{
    // The range check comes first to keep test() within bounds. A repeated press of 37 changes
    // nothing and returns false.
    if (keycode >= m_held.size() || !keyFor(keycode) || m_held.test(keycode) == pressed)
        return false;
    m_held.set(keycode, pressed);
    return true;
}

quint64 X11ModifierState::flags(bool capsLocked) const
{
    // Caps Lock follows the caller's lock state; holding its key adds 0.
    quint64 result = capsLocked ? ModifierFlag::CapsLock : 0;
    for (unsigned keycode = 0; keycode < m_held.size(); ++keycode) {
        // With 37 and 105 both held, releasing one leaves Control set.
        if (m_held.test(keycode))
            result |= keyFor(keycode)->flag;
    }
    return result;
}

}  // namespace parlendo
