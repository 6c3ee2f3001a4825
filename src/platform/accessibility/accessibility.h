#pragma once

#include "core/result.h"
#include "platform/accessibility/accessibleelement.h"

#include <QObject>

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
// request to switch it on. Synchronous with short time-outs; GUI thread only.
class Accessibility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AccessibilityTrust trust() const = 0;
    bool isTrusted() const { return trust().isTrusted(); }

    // The element that holds the keyboard focus now, in the application whose window is active;
    // nullptr when there is none or it cannot be told (e.g. the active window exposes no
    // accessibility, or the bus does not answer).
    virtual AccessibleElementPtr focusedElement() const = 0;
    // The process whose window is active, told from the window system alone (also for windows
    // that expose no accessibility); nothing when it cannot be told.
    virtual std::optional<qint64> activeProcessId() const = 0;

    // Switches assistive technologies on for the session. Applications started before the switch
    // may expose themselves only after a restart. The failure says why (no bus, refused).
    virtual Result<void> requestEnable() = 0;
};

}  // namespace parlendo
