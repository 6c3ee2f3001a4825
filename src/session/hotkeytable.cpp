/*
 * Describes each hotkey by key code, modifier flag and label, and reads a modifier change against
 * that description to tell press from release.
 */
#include "session/hotkeytable.h"

#include "platform/keys/modifierkeysource.h"

namespace parlendo {

HotkeyKey hotkeyKey(HotkeyType type)
{
    switch (type) {
    case HotkeyType::fn:
        return {std::nullopt, ModifierFlag::Function, QStringLiteral("Fn")};
    case HotkeyType::rightCommand:
        return {ModifierKey::RightCommand, ModifierFlag::Command, QStringLiteral("右⌘")};
    case HotkeyType::leftControl:
        return {ModifierKey::LeftControl, ModifierFlag::Control, QStringLiteral("左⌃")};
    case HotkeyType::rightControl:
        return {ModifierKey::RightControl, ModifierFlag::Control, QStringLiteral("右⌃")};
    case HotkeyType::rightOption:
        return {ModifierKey::RightOption, ModifierFlag::Option, QStringLiteral("右⌥")};
    case HotkeyType::leftOption:
        return {ModifierKey::LeftOption, ModifierFlag::Option, QStringLiteral("左⌥")};
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<bool> hotkeyEdge(HotkeyType type, quint16 keyCode, quint64 flags)
{
    const HotkeyKey key = hotkeyKey(type);
    // The key code is compared first because left and right keys share one flag: with leftControl
    // chosen, pressing right Control also sets the Control flag, yet must yield nothing.
    if (key.keyCode && *key.keyCode != keyCode)
        return std::nullopt;
    return (flags & key.flag) != 0;
}

}  // namespace parlendo
