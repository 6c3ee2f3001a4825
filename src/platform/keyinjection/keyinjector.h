#pragma once

#include "core/result.h"

#include <QString>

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

    virtual Result<void> postPaste(PasteChord chord) = 0;
    virtual Result<void> postBackspace() = 0;
    // One user-perceived character (one or more code points), typed whatever the keyboard layout.
    virtual Result<void> typeCharacter(const QString &character) = 0;
    // The class (WM_CLASS class part) of the window with the keyboard focus, to tell terminals.
    virtual std::optional<QString> focusedWindowClass() = 0;
};

// Terminals that expose no accessibility, told by the class of their window.
bool isKnownTerminalClass(const QString &windowClass);
// Terminals with no key that pastes the clipboard as they come (xterm and the rxvt family take
// Ctrl+Shift+V for a ^V and paste only the primary selection): text reaches them typed.
bool lacksClipboardPasteKey(const QString &windowClass);

}  // namespace parlendo
