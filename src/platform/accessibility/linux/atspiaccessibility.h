#pragma once

#include "platform/accessibility/accessibility.h"
#include "platform/accessibility/linux/atspifrontwindow.h"
#include "platform/accessibility/linux/x11activewindow.h"

#include <memory>
#include <optional>
#include <span>

struct _AtspiAccessible;
struct _AtspiEvent;
struct _AtspiEventListener;
class QTimer;

namespace parlendo {

class AtspiBus;

// Accessibility over AT-SPI 2 and X11.
//
// AT-SPI cannot be asked what has the focus system-wide, and walking every application's tree is
// far too slow, so focus is followed from object:state-changed:focused events: the last element
// that gained the focus is kept. It counts as the focused element only while it still reports
// the focused state and its process owns the active X11 window; otherwise there is none, so text
// meant for a window without accessibility (many terminals) never lands in a field left behind.
// When no event came from the active application (one just started announces nothing until it
// has learnt who listens), that application alone is asked, through a bounded walk of its tree.
//
// Focus in one of our own windows is recognised from the X11 window alone and answered without
// a call into our own accessibility bridge, which serves on this (the GUI) thread and would be
// blocked by our waiting for it.
//
// Events come through the GLib main context, which Qt's event loop runs on Linux; where Qt runs
// without GLib, a timer pumps it. Calls to other applications go over a connection of our own
// (AtspiBus): each times out after kCallTimeoutMs, and the GUI thread keeps handling its events
// while it waits, so an application that is busy, stopped or asking us for the clipboard stalls
// nothing here.
// Tracking starts as soon as the accessibility bus answers (at construction, or at a later
// trust() or focusedElement()); focus changes before that are not seen. GUI thread only.
//
// The window in front comes from X11 (X11ActiveWindow) until followWaylandSession() is called;
// then from AT-SPI's active window (AtspiFrontWindow), or, where sway's IPC answers, from sway.
//
// trust() is asked before every step of an insertion, so whether accessibility is on is read once
// and then followed through the launcher's PropertiesChanged signal rather than asked each time.
class AtspiAccessibility final : public Accessibility {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 500;

    explicit AtspiAccessibility(QObject *parent = nullptr);
    ~AtspiAccessibility() override;

    AccessibilityTrust trust() const override;
    // Probes the bus on a pool thread and the X server on the GUI thread (see queryInputExtensions);
    // starts tracking with the answer when the bus answers. No answer once this object or the
    // context is gone.
    void requestTrust(QObject *context, std::function<void(AccessibilityTrust)> answer) const override;
    AccessibleElementPtr focusedElement() const override;
    std::optional<qint64> activeProcessId() const override { return m_frontWindow->processId(); }
    // In a Wayland session: sway's node id of the window, else nothing.
    std::optional<quint64> activeWindow() const override { return m_frontWindow->window(); }
    // Fails with accessibility.no-bus (no session bus) or accessibility.enable-failed.
    Result<void> requestEnable() override;

    // For a Wayland session, where X11 sees no native window: the window in front is read from
    // sway's IPC at `swaySocket` (when given) and, where sway does not answer, from AT-SPI.
    void followWaylandSession(const QString &swaySocket = {});
    // Where the window in front is read from now; lives as long as this object.
    FrontWindowSource &frontWindow() const { return *m_frontWindow; }

private slots:
    void onStatusChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    // Deregisters the events the listener was registered for, then frees it.
    struct ListenerRelease {
        std::span<const char *const> events;
        void operator()(_AtspiEventListener *listener) const;
    };
    struct AccessibleRelease {
        void operator()(_AtspiAccessible *accessible) const;
    };

    static void onEvent(_AtspiEvent *event, void *self);
    void noteFocusChange(_AtspiAccessible *source, bool focused) const;
    void noteActivation(_AtspiAccessible *source, bool active) const;
    // The last element announced as focused, when it belongs to the active application (null
    // when it lost the focus); nothing when no announcement came from that application.
    std::optional<AccessibleElementPtr> announcedFocusIn(qint64 activePid) const;
    AccessibleElementPtr askedFocusIn(qint64 activePid) const;
    // Starts following focus events (and activations, for a Wayland session) once the bus
    // answers; false while it does not.
    bool ensureTracking() const;
    bool startTracking() const;
    std::unique_ptr<_AtspiEventListener, ListenerRelease> listenerFor(std::span<const char *const> events) const;
    // Whether the accessibility bus answers and accessibility is on; any thread.
    static AccessibilityTrust probeBus();
    bool inputExtensionsPresent() const;
    bool accessibilityOn() const;

    mutable X11ActiveWindow m_activeWindow;
    mutable AtspiFrontWindow m_atspiFrontWindow;
    std::unique_ptr<FrontWindowSource> m_swayFrontWindow;
    FrontWindowSource *m_frontWindow = &m_activeWindow;
    mutable std::unique_ptr<_AtspiEventListener, ListenerRelease> m_listener;
    mutable std::unique_ptr<_AtspiEventListener, ListenerRelease> m_activationListener;
    bool m_followActivation = false;
    mutable std::shared_ptr<const AtspiBus> m_bus;
    mutable std::unique_ptr<QTimer> m_glibPump;
    // Written by focus events, which the const reads may dispatch while tracking starts.
    mutable std::unique_ptr<_AtspiAccessible, AccessibleRelease> m_lastFocused;
    mutable bool m_inputExtensions = false;  // once present, they stay (GUI thread)
    // IsEnabled as last read, kept up to date by the bus launcher's change signals while we
    // follow them; asked anew when we could not subscribe or the launcher changed hands.
    mutable std::optional<bool> m_enabled;
    bool m_followingStatus = false;
};

}  // namespace parlendo
