#pragma once

#include "platform/keys/modifierkeysource.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace parlendo {

// The watched modifier keys as global shortcuts of kglobalaccel (KWin serves it in a Plasma
// Wayland session), the road by which the app hears keys typed into native Wayland windows there.
// Each modifier alone becomes one action of the component "parlendoai", bound with the app's key
// over whatever the user's shortcut settings say, and another the key pressed with Shift held
// (the hotkey's translating road: its press carries Shift's flag, its trigger reads "Shift+Ctrl"),
// which counts only while the key alone is bound; the desktop reports their presses and releases.
//
// kglobalaccel knows a modifier by the Qt key KWin makes of it, one for both sides of Control,
// Shift and Alt: Right and Left Control are the same shortcut ("Ctrl"), and a press of either side
// is reported for every watched code it stands for. The Super (Meta) keys keep their sides. Fn, which the
// desktop cannot bind, is bound as Ctrl (its fallback key on Linux). kglobalaccel ends a press at
// the release of any key, so a chord that starts with the bound modifier ends the hold early.
//
// The desktop answers asynchronously: start() and watchKeys() send the requests, and
// bindingChanged says what was bound (triggers: KDE's name of a key bound for both sides, such
// as "Ctrl", else the key's own name) or why nothing holds:
// "refused" (another program owns every key asked for) or "connection-lost" (kglobalaccel went
// away). Presses are reported only while bound. Binding removes the app's other shortcuts, also
// those a previous run left behind; stop() and the destructor remove them all, waiting up to 2 s
// for kglobalaccel to take the removal. GUI thread only.
class KGlobalAccelKeySource final : public ModifierKeySource {
    Q_OBJECT
public:
    static inline const QString kCarrier = QStringLiteral("kglobalaccel");
    static inline const QString kComponent = QStringLiteral("parlendoai");

    explicit KGlobalAccelKeySource(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~KGlobalAccelKeySource() override;

    // Fails with keys.no-kglobalaccel: no session bus, or nothing on it serves kglobalaccel.
    Result<void> start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void watchKeys(const QList<quint16> &keyCodes) override;
    // Our synthetic keys look like the user's to kglobalaccel. While they go out, and until every
    // shortcut signal they caused has arrived, presses are ignored; a release still ends a press
    // reported before, so no hold stays open. The sender must say false only once the compositor
    // has taken its keys.
    void setOwnKeysSending(bool sending) override;

private Q_SLOTS:
    void onShortcutPressed(const QString &component, const QString &action, qlonglong timestamp);
    void onShortcutReleased(const QString &component, const QString &action, qlonglong timestamp);

private:
    // One action: a Qt key and the watched codes it stands for.
    struct Shortcut {
        QString action;
        int qtKey = 0;
        QString trigger;
        QList<quint16> codes;
        bool shifted = false;  // the key pressed with Shift held
        bool bound = false;
        bool pressed = false;
    };
    struct Bind;

    static std::vector<Shortcut> shortcutsFor(const QList<quint16> &keyCodes);
    static void addCode(std::vector<Shortcut> &shortcuts, Shortcut shortcut, quint16 code);
    // Whether the key alone for exactly these codes is bound.
    bool isBound(const QList<quint16> &codes) const;
    void bind();
    void requestShortcut(std::size_t index, const std::shared_ptr<Bind> &answers);
    void onBindAnswered(const Bind &bind);
    void unregisterActionsOutside(const std::vector<Shortcut> &kept, bool waitForAnswers);
    void subscribe(bool on);
    void releaseAll();
    void loseBinding(const QString &reason);
    bool ignoresPresses() const { return m_sending || m_barriers > 0; }
    Shortcut *shortcutFor(const QString &component, const QString &action);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    QList<quint16> m_watched;
    std::vector<Shortcut> m_shortcuts;
    bool m_running = false;
    quint64 m_generation = 0;  // a bind's answers are dropped once a newer bind or stop() came
    bool m_sending = false;
    int m_barriers = 0;
};

}  // namespace parlendo
