#pragma once

#include "core/scheduler.h"
#include "platform/keys/modifierkeysource.h"

#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace parlendo {

class PortalRequest;
class PortalSession;

// The watched keys as shortcuts of xdg-desktop-portal's GlobalShortcuts interface: the hotkey
// road of desktops whose compositor grants global shortcuts only through the portal (GNOME 48 and
// later, Plasma 6). Each key is offered alone (its keysym name, e.g. "Control_R", as the
// preferred trigger) and with Shift held, which the hotkey logic reads as its translating road;
// the desktop, or the user in its dialog, picks the triggers that finally hold. An activation is
// a press (the key's ModifierFlag, plus Shift for the second shortcut), a deactivation the release
// (flags 0); neither counts while our own keys are being sent.
//
// start() registers kAppId with the portal's application registry (portals before 1.19 lack it:
// the portal then goes by the caller's process, and we carry on), opens a session and binds; it
// fails only without a bus (keys.no-bus), the rest answers through bindingChanged: the triggers
// the desktop named while bound, or a reason: refused (the bind was cancelled or refused),
// none-bound (the desktop bound none of the shortcuts), session-closed, connection-lost (the
// portal left the bus), no-portal (none on the bus, or one without the interface, as GNOME 43's),
// timeout. The portal binds a session's shortcuts once, so
// watchKeys() while running opens a new session. Keys held when a binding is lost are released.
//
// The registry takes a connection's first portal call only: give the source a connection that
// made none before (one of its own, QDBusConnection::connectToBus). GUI thread only; the
// scheduler must outlive the source.
class GlobalShortcutsKeySource final : public ModifierKeySource {
    Q_OBJECT
public:
    static inline const QString kCarrier = QStringLiteral("global-shortcuts");
    // The basename of the desktop entry scripts/run and the install write.
    static inline const QString kAppId = QStringLiteral("com.dev.ParlendoAi");
    static constexpr std::chrono::milliseconds kAnswerLimit{20000};
    // The bind may wait for the user in the desktop's dialog.
    static constexpr std::chrono::minutes kDialogLimit{10};

    GlobalShortcutsKeySource(Scheduler &scheduler, QDBusConnection bus, QObject *parent = nullptr);
    ~GlobalShortcutsKeySource() override;

    Result<void> start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void watchKeys(const QList<quint16> &keyCodes) override;
    void setOwnKeysSending(bool sending) override { m_ownKeysSending = sending; }


private slots:
    void onActivated(const QDBusMessage &message);
    void onDeactivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    // One shortcut offered for a watched key; its id is also its preferred trigger.
    struct Shortcut {
        QString id;
        QString description;
        quint16 code;
        quint64 flags;
    };

    void registerApp();
    void openSession();
    void bindShortcuts();
    void listShortcuts();
    // complete: the triggers of every shortcut the desktop holds, rather than of the changed ones.
    void applyShortcuts(const QMap<QString, QString> &triggers, bool complete);
    void request(const QString &method, const QVariantList &arguments, std::chrono::milliseconds answerLimit,
                 const std::function<void(const QVariantMap &)> &onSuccess);
    void lose(const QString &reason, const QString &detail = {});
    void endSession();
    void release(quint16 code);
    void setState(const KeyBindingState &state);
    const Shortcut *boundShortcut(const QDBusMessage &message) const;
    void connectPortalSignals(bool connecting);

    Scheduler &m_scheduler;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_portalWatcher = nullptr;
    bool m_running = false;
    bool m_registering = false;
    bool m_registered = false;
    bool m_ownKeysSending = false;
    QList<quint16> m_keys;
    QList<Shortcut> m_shortcuts;
    // The triggers the desktop bound, by shortcut id.
    QMap<QString, QString> m_triggers;
    QSet<quint16> m_held;
    PortalSession *m_session = nullptr;
    PortalRequest *m_request = nullptr;
    int m_tokens = 0;
};

}  // namespace parlendo
