#pragma once

#include "core/result.h"
#include "platform/accessibility/accessibleelement.h"

#include <QObject>

#include <functional>

namespace parlendo {

// What "trusted for accessibility" is made of here: the accessibility bus answers, assistive
// technologies are switched on (without it most toolkits expose nothing), and the X server has
// the input extensions the hotkey and key synthesis rely on.
struct AccessibilityTrust {
    bool busAnswers = false;
    bool enabled = false;
    bool inputExtensions = false;

    bool isTrusted() const { return busAnswers && enabled && inputExtensions; }
};

// The system's accessibility layer: whether we may use it, what has the keyboard focus, and the
// request to switch it on. GUI thread only. The synchronous calls wait at most a short time-out
// for other applications, and keep the GUI thread's events handled while they wait (callers must
// expect other events to run meanwhile); requestTrust() does not wait at all.
class Accessibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AccessibilityTrust trust() const = 0;
    bool isTrusted() const { return trust().isTrusted(); }
    // What trust() answers, without waiting for it: `answer` runs later on the GUI thread, and not
    // at all once `context` is gone. For polls (the session's, the pages' status lines).
    virtual void requestTrust(QObject *context, std::function<void(AccessibilityTrust)> answer) const;

    // The element that holds the keyboard focus now, in the application whose window is active;
    // nullptr when there is none or it cannot be told (e.g. the active window exposes no
    // accessibility, or the bus does not answer).
    virtual AccessibleElementPtr focusedElement() const = 0;
    // The process whose window is active, told from the window system alone (also for windows
    // that expose no accessibility); nothing when it cannot be told.
    virtual std::optional<qint64> activeProcessId() const = 0;
    // The top-level window (child of the root) holding the X input focus, where keys go; nothing
    // when there is none or it cannot be told. Known also for windows that name no process.
    virtual std::optional<quint64> activeWindow() const = 0;

    // Switches assistive technologies on for the session. Applications started before the switch
    // may expose themselves only after a restart. The failure says why (no bus, refused).
    virtual Result<void> requestEnable() = 0;
};

}  // namespace parlendo
