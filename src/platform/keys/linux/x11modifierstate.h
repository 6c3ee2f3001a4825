#pragma once

#include <QtGlobal>

#include <bitset>
#include <optional>

namespace parlendo {

// Translates X11 keycodes of modifier keys into the key codes and flag bits of ModifierKey and
// ModifierFlag, and keeps which of them are held.
//
// Keys are told apart by keycode (the evdev numbering every current X server uses), never by
// keysym: on many layouts the right Alt key produces AltGr (ISO_Level3_Shift), yet it is still
// the right Option key to the hotkey logic.
class X11ModifierState {
public:
    struct Key {
        quint16 keyCode;
        quint64 flag;  // 0 for Caps Lock, whose flag follows the lock, not the key
    };

    // fnKeycode: the keycode the keyboard map gives XF86Fn, 0 when it has none.
    explicit X11ModifierState(unsigned fnKeycode = 0) : m_fnKeycode(fnKeycode) {}

    std::optional<Key> keyFor(unsigned keycode) const;

    // Records a press or release; true when it changed what is held (a modifier key that was not
    // held is pressed or one that was held is released), false for other keys and repeats.
    bool apply(unsigned keycode, bool pressed);
    void clear() { m_held.reset(); }

    // The flags of the held keys, plus Caps Lock while the lock is on.
    quint64 flags(bool capsLocked) const;

private:
    unsigned m_fnKeycode;
    std::bitset<256> m_held;
};

}  // namespace parlendo
