#pragma once

#include "core/result.h"

#include <QString>

#include <functional>
#include <optional>

namespace parlendo {

// The paste chord: Ctrl+V in most applications, Ctrl+Shift+V in terminals, where Ctrl+V is a
// control character.
enum class PasteChord { control, controlShift };

// Synthetic key events delivered to whatever window has the keyboard focus. Modifiers the user
// still holds (the hotkey, Shift) would combine with ours, so they are released for our events
// and pressed again afterwards. GUI thread only; no call waits for the target to react.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;

    // Asked right before the events of each key go out, after any keyboard-map change they
    // needed: false holds them back, and the call fails with keyinjection.target-left.
    using TargetCheck = std::function<bool()>;

    virtual Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) = 0;
    virtual Result<void> postBackspace() = 0;
    // One user-perceived character (one or more code points), typed whatever the keyboard layout.
    virtual Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) = 0;
    // Whether typeCharacter can send this character as keys at all (some sessions reach only the
    // keys of the active layout); text with a character that cannot goes by paste instead.
    virtual bool canType(const QString &character) const
    {
        Q_UNUSED(character);
        return true;
    }
    // A text starts: keycodes borrowed for earlier texts may be taken again (within one text no
    // borrowed keycode carries two characters). A road may map keys for all of `text` now.
    virtual void startText(const QString &text) = 0;
    // The text's last key went out: keys only our device still holds are released.
    virtual void finishText() = 0;
    // The class of the window with the keyboard focus, to tell terminals: its WM_CLASS class part,
    // or, for a Wayland window, whatever names the session gives it (isTerminalApplication).
    virtual std::optional<QString> focusedWindowClass() = 0;
    // Whether the window with the keyboard focus is one the session cannot name at all: where only
    // accessibility names windows (GNOME on Wayland), a native window that exposes none.
    virtual bool focusedWindowIsUnnamed() { return false; }
};

// Terminals that expose no accessibility, told by the class of their window or any other name the
// session gives them (see isTerminalApplication).
bool isKnownTerminalClass(const QString &windowClass);
// Terminals with no key that pastes the clipboard as they come (xterm and the rxvt family take
// Ctrl+Shift+V for a ^V and paste only the primary selection): text reaches them typed.
bool lacksClipboardPasteKey(const QString &windowClass);

}  // namespace parlendo
