#pragma once

#include "core/result.h"

#include <QObject>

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

signals:
    // keyCode from ModifierKey (other keys may report codes outside that list); flags is the
    // OR of the ModifierFlag bits held once this change took effect.
    void modifiersChanged(quint16 keyCode, quint64 flags);
    // Some key other than a modifier went down. Which key is never told, so nothing downstream can
    // learn or log what the user types.
    void keyPressed();
};

}  // namespace parlendo
