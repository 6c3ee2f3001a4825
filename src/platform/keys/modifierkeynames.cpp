/*
 * Looks up a modifier key's code in a fixed table of keysym names, flag bits and labels.
 */
#include "platform/keys/modifierkeynames.h"

#include "platform/keys/modifierkeysource.h"

namespace parlendo {

namespace {

// Each side's keysym, so the other side keeps its own meaning.
constexpr ModifierKeyName kNames[] = {
    {ModifierKey::RightCommand, "Super_R", ModifierFlag::Command, "Right Super"},
    {ModifierKey::LeftCommand, "Super_L", ModifierFlag::Command, "Left Super"},
    {ModifierKey::LeftShift, "Shift_L", ModifierFlag::Shift, "Left Shift"},
    {ModifierKey::CapsLock, "Caps_Lock", ModifierFlag::CapsLock, "Caps Lock"},
    {ModifierKey::LeftOption, "Alt_L", ModifierFlag::Option, "Left Alt"},
    {ModifierKey::LeftControl, "Control_L", ModifierFlag::Control, "Left Control"},
    {ModifierKey::RightShift, "Shift_R", ModifierFlag::Shift, "Right Shift"},
    {ModifierKey::RightOption, "Alt_R", ModifierFlag::Option, "Right Alt"},
    {ModifierKey::RightControl, "Control_R", ModifierFlag::Control, "Right Control"},
    {ModifierKey::Function, "XF86Fn", ModifierFlag::Function, "Fn"},
};

}  // namespace

// Returns a copy of the matching row, whose strings are literals and outlive it. Code 61 gives
// Alt_R and code 58 gives Alt_L, both with the Option flag, so the flag alone cannot tell the
// sides apart. Code 64 is not in the table and gives nothing.
std::optional<ModifierKeyName> modifierKeyName(quint16 code)
{
    for (const ModifierKeyName &name : kNames) {
        if (name.code == code)
            return name;
    }
    return std::nullopt;
}

}  // namespace parlendo
