#pragma once

#include "platform/keys/linux/x11modifierstate.h"
#include "platform/keys/modifierkeysource.h"
#include "platform/keys/ownkeyevents.h"

#include <QSocketNotifier>

#include <memory>
#include <vector>

struct _XDisplay;

namespace parlendo {

// Modifier keys from XInput 2.2 raw key events on the root window: they arrive whichever client
// has the focus, also during another client's keyboard grab. Uses an X connection of its own
// (the display named by DISPLAY), read on the GUI thread through a socket notifier, so the
// signal is emitted on the GUI thread.
//
// Raw events carry no modifier state; the held keys are tracked from the events themselves,
// seeded from the server's key map at start so a key already held counts.
//
// Events this process synthesised (noted in `own`) are left out, held state included: the key
// injector's release and re-press of a held hotkey is no edge. Synthetic events of other
// clients (the XTEST device) count like the keyboard's. Every other edge, and the keys held at
// start, are told to `own` as the user's.
class XInput2ModifierKeySource final : public ModifierKeySource {
    Q_OBJECT
public:
    explicit XInput2ModifierKeySource(OwnKeyEvents &own = OwnKeyEvents::ofThisProcess(), QObject *parent = nullptr);
    ~XInput2ModifierKeySource() override;

    // Fails with keys.no-display (no X server), keys.no-xinput2 (server without XInput 2.2).
    Result<void> start() override;
    void stop() override;
    bool isRunning() const override { return m_display != nullptr; }
    quint32 lastEventTime() const override { return m_lastEventTime; }

private:
    struct DisplayClose {
        void operator()(_XDisplay *display) const;
    };

    Result<void> selectRawKeyEvents();
    void seedHeldKeys();
    void findSyntheticDevices();
    void readEvents();
    void handleKey(unsigned keycode, bool pressed);
    bool capsLocked() const;

    std::unique_ptr<_XDisplay, DisplayClose> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    OwnKeyEvents &m_own;
    std::vector<int> m_syntheticDevices;  // the XTEST devices, where our own events come from
    int m_xiOpcode = 0;
    X11ModifierState m_state;
    quint32 m_lastEventTime = 0;
};

}  // namespace parlendo
