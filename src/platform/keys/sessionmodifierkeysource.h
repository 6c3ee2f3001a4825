#pragma once

#include "platform/keys/modifierkeysource.h"

#include <memory>
#include <vector>

namespace parlendo {

// The key stream that reaches the hotkey logic. In an X11 session, and until the session is
// known, the X11 source that sees every key. In a Wayland session X11 sees no key typed into a
// native window: the desktop's own shortcut roads take over, tried in order until one binds the
// chosen keys. Where none does, start() fails and bindingChanged() says why, so nothing reports a
// hotkey that cannot fire. GUI thread only.
class SessionModifierKeySource final : public ModifierKeySource {
public:
    static inline const QString kNoHotkeyRoad = QStringLiteral("no-hotkey-road");
    using Roads = std::vector<std::unique_ptr<ModifierKeySource>>;

    explicit SessionModifierKeySource(std::unique_ptr<ModifierKeySource> x11Source, QObject *parent = nullptr);
    ~SessionModifierKeySource() override;

    // From now on a Wayland session whose keys come through the first of `roads` that binds them.
    void enterWaylandSession(Roads roads);

    Result<void> start() override;
    void stop() override;
    bool isRunning() const override;
    quint32 lastEventTime() const override;
    void watchKeys(const QList<quint16> &keyCodes) override;
    void setOwnKeysSending(bool sending) override;

private:
    ModifierKeySource *current() const;
    void follow(ModifierKeySource *source);
    Result<void> startFrom(size_t road);
    void onBindingChanged(const KeyBindingState &state);

    std::unique_ptr<ModifierKeySource> m_x11Source;
    bool m_wayland = false;
    Roads m_roads;
    size_t m_road = 0;
    bool m_wantRunning = false;
    bool m_ownKeysSending = false;
    QList<quint16> m_keyCodes;
    QList<QMetaObject::Connection> m_connections;
};

}  // namespace parlendo
