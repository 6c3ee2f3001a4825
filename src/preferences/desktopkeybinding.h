#pragma once

#include "platform/keys/modifierkeysource.h"
#include "settings/sharedmodels.h"

#include <QObject>

namespace parlendo {

// The desktop's last answer about the keys the key source asked it to bind, kept from the app's
// start so that a page made later still shows it. Empty while no desktop binds keys (X11, where
// every key is seen). The key source must outlive it. GUI thread.
class DesktopKeyBinding final : public QObject {
    Q_OBJECT
public:
    explicit DesktopKeyBinding(ModifierKeySource &keys, QObject *parent = nullptr);

    const KeyBindingState &state() const { return m_state; }

signals:
    void changed();

private:
    KeyBindingState m_state;
};

// Whether the desktop's name for a bound trigger ("Control_R", "Right Ctrl", "<Super_R>") is the
// key. A name without a side ("Ctrl") counts: such a desktop binds the key on both sides. A chord
// or another key does not.
bool triggerNamesKey(const QString &trigger, HotkeyType key);

}  // namespace parlendo
