#pragma once

#include "core/result.h"

#include <QObject>
#include <QStringList>

namespace parlendo {

// Modifier-key codes and flag bits in the form the hotkey logic speaks: the virtual key codes
// and modifier-flag words of the design the app follows, whatever the keyboard system underneath.
// Command stands for Super, Option for Alt, Control for Ctrl.
namespace ModifierKey {
inline constexpr quint16 RightCommand = 54;
inline constexpr quint16 LeftCommand = 55;
inline constexpr quint16 LeftShift = 56;
inline constexpr quint16 CapsLock = 57;
inline constexpr quint16 LeftOption = 58;
inline constexpr quint16 LeftControl = 59;
inline constexpr quint16 RightShift = 60;
inline constexpr quint16 RightOption = 61;
inline constexpr quint16 RightControl = 62;
inline constexpr quint16 Function = 63;  // XF86Fn, on the few keyboards that report it
}  // namespace ModifierKey

namespace ModifierFlag {
inline constexpr quint64 CapsLock = 0x10000;
inline constexpr quint64 Shift = 0x20000;
inline constexpr quint64 Control = 0x40000;
inline constexpr quint64 Option = 0x80000;
inline constexpr quint64 Command = 0x100000;
inline constexpr quint64 Function = 0x800000;
}  // namespace ModifierFlag

// What the desktop made of the keys a binding source asked for: the technology that carries them
// ("global-shortcuts", "kglobalaccel", "sway-bindings"), and either how the desktop names each
// trigger it bound, or a reason code why none holds ("refused", "session-closed", ...).
struct KeyBindingState {
    QString carrier;
    QString reason;
    QStringList triggers;

    bool isBound() const { return reason.isEmpty(); }
    bool operator==(const KeyBindingState &) const = default;
};

// The system-wide stream of modifier-key changes: every press or release of a modifier key, in
// any window (ours included), reported as the key's code and the modifier flags held after the
// change. Lives on the GUI thread and emits there.
//
// One source serves every listener; start() is idempotent and stop() ends delivery until the
// next start(). A failed start() leaves the source stopped and may be retried later.
class ModifierKeySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Result<void> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The X server time (ms) of the latest key event seen, modifier or not; 0 before the first.
    // A window raised in answer to a key claims that time, so focus-stealing prevention treats the
    // raise as the user's own doing.
    virtual quint32 lastEventTime() const { return 0; }
    // The keys the user chose to hold or tap (the hotkey, the translator's key), as ModifierKey
    // codes. A source that sees every key ignores them; one that asks the desktop to bind
    // shortcuts binds exactly these and reports nothing else.
    virtual void watchKeys(const QList<quint16> &keyCodes) { Q_UNUSED(keyCodes); }
    // Our own synthetic keys are being sent (true) or done (false). A source that cannot tell them
    // from the user's by their device ignores what it sees meanwhile.
    virtual void setOwnKeysSending(bool sending) { Q_UNUSED(sending); }
    // The desktop's last answer to a binding source; empty for a source that sees every key.
    const KeyBindingState &bindingState() const { return m_bindingState; }

signals:
    // keyCode from ModifierKey (other keys may report codes outside that list); flags is the
    // OR of the ModifierFlag bits held once this change took effect.
    void modifiersChanged(quint16 keyCode, quint64 flags);
    // Some key other than a modifier went down. Which key is never told, so nothing downstream can
    // learn or log what the user types.
    void keyPressed();
    // A binding source's answer from the desktop changed.
    void bindingChanged(const parlendo::KeyBindingState &state);

protected:
    // Keeps the desktop's answer and tells it.
    void reportBinding(const KeyBindingState &state)
    {
        m_bindingState = state;
        emit bindingChanged(state);
    }

private:
    KeyBindingState m_bindingState;
};

}  // namespace parlendo
