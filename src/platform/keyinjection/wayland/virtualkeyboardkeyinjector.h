#pragma once

#include "platform/keyinjection/keyinjector.h"
#include "platform/keyinjection/sparekeycodes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace parlendo {

// Key events through the virtual-keyboard protocol of wlroots compositors (sway and its kin), on a
// Wayland connection of its own to the session's compositor, opened on first use (or by open())
// and again after it was lost.
//
// The device carries a keymap of its own: a key for Control, Shift, V (v and, shifted, V) and
// BackSpace, and one keycode per character typed, carrying that character's keysym alone, so any
// Unicode character types whatever the user's layout. A character without a keycode takes a free
// one (see SpareKeycodes) and the keymap, grown by it, is uploaded again before its key. X11
// windows under XWayland read a keycode's character only when they handle the key, long after the
// compositor passed it on if they are busy, and XWayland takes no keycode above 255: so within one
// text no keycode takes a second character, and a text with more distinct characters than the
// keymap has free keycodes (some 240) fails at the first that finds none, as the X11 road does.
//
// The device's modifiers are its own and set explicitly: the target sees the ones our chord
// presses, never those the user holds on a real keyboard, so nothing is released or pressed
// again around our keys. The first key of a new device is preceded by a Shift tap, since the
// target's first key of a keyboard that just appeared is lost. GUI thread only.
class VirtualKeyboardKeyInjector final : public KeyInjector {
public:
    // `socket`: the compositor's socket as WaylandConnection::open takes it; empty for the session's.
    explicit VirtualKeyboardKeyInjector(QString socket = {});
    ~VirtualKeyboardKeyInjector() override;
    VirtualKeyboardKeyInjector(const VirtualKeyboardKeyInjector &) = delete;
    VirtualKeyboardKeyInjector &operator=(const VirtualKeyboardKeyInjector &) = delete;

    // Connects and makes the device now, so the first key need not wait (and the seat has a
    // keyboard, which some compositors need before they focus a window). Fails with the errors of
    // WaylandConnection::open, keyinjection.no-virtual-keyboard (the compositor does not offer the
    // protocol), keyinjection.no-seat or keyinjection.keymap-failed.
    Result<void> open();

    // Fail as open() does, or with keyinjection.no-keycode, keyinjection.target-left or wayland.lost.
    Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) override;
    Result<void> postBackspace() override;
    Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) override;
    void startText(const QString &text) override;
    void finishText() override;
    // Not known here: the compositor tells no client which window has the focus.
    std::optional<QString> focusedWindowClass() override { return std::nullopt; }
    // Told true before a chord's keys go out and false once they are sent, for a key source
    // that sees our keys as the user's (a compositor's own key bindings do).
    using SendingObserver = std::function<void(bool sending)>;
    void setSendingObserver(SendingObserver observer) { m_sendingObserver = std::move(observer); }

private:
    struct Device;
    struct Key {
        std::uint32_t keycode;   // xkb keycode (evdev + 8)
        std::uint32_t modifier;  // the modifier mask the key sets while down, 0 for none
    };

    Result<void> sendChord(const std::vector<std::uint32_t> &keysyms, const TargetCheck &onTarget);
    Result<void> sendKeys(const std::vector<Key> &keys);
    std::optional<Key> keyFor(std::uint32_t keysym, bool *remapped);
    Result<void> uploadKeymap();
    void sendKey(std::uint32_t keycode, bool press);
    void sendModifiers(std::uint32_t depressed);
    void close();

    QString m_socket;
    SendingObserver m_sendingObserver;
    std::unique_ptr<Device> m_device;
    SpareKeycodes m_spares;
};

}  // namespace parlendo
