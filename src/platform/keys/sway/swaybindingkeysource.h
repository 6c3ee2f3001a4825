#pragma once

#include "platform/keys/modifierkeysource.h"
#include "platform/swayipc/swayipc.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class QLocalSocket;

namespace parlendo {

// The watched modifier keys as sway bindings, over sway's IPC socket: each key is bound on its
// press and on its release to a `nop` whose argument names the key, and the binding events of a
// subscription of our own report them. sway passes a bound key to no window, so the key does
// nothing else while we hold its bindings; they are removed on stop(), on a new watchKeys() and
// when the source is destroyed, and made again when sway reloads its config (which drops them). A
// binding the user had for the same key is replaced, and gone after; so is a release binding of
// the user's on a keycode with the held key's modifier (bindcode --release Ctrl+38, say), once a
// hold ended.
//
// A press reports modifiersChanged(key, the key's flag), with Shift's flag when Shift is held
// too; a release reports modifiersChanged(key, 0). sway runs no release binding for a key that
// was held while another key went down, so while a key is held, the release of every key pressed
// with its modifier held is bound too (bindcode, one per keycode, removed when the hold ends): a
// chord ends the hold when its other key goes up, and that key still reaches the window. Should
// the other key go down before those bindings are made, the hold ends at the key's next press. While
// our own keys are sent (setOwnKeysSending) presses are ignored: sway tells no device, and the
// injector's chord may press a watched key. The triggers told are the bindings' keys as sway
// names them ("Control_R", "Shift+Control_R"); Right Alt binds AltGr's ISO_Level3_Shift too, which
// it types in most layouts.
//
// The bindings belong to the binding mode sway is in when they are made (its default one, unless
// the user is in another at that moment).
//
// A process killed outright cannot remove its bindings, and sway keeps them until it reloads. So
// while any are bound, the commands that remove them are kept in a record of this process in
// `recordFolder` (one file per process, gone once nothing is bound); start() runs those of every
// record for this sway whose process no longer runs, and drops them. A record of a process that
// ended after sway reloaded removes the user's own bindings of those keys.
//
// A lost connection releases the held keys and tells bindingChanged "connection-lost"; the source
// is stopped then. GUI thread only. Requests and their answers are short blocking round trips (at
// most kTimeoutMs each); events arrive through the event loop.
class SwayBindingKeySource final : public ModifierKeySource {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 2000;
    static inline const QString kCarrier = QStringLiteral("sway-bindings");

    // `socketPath`: sway's IPC socket ($SWAYSOCK, or what the session probe found).
    explicit SwayBindingKeySource(QString socketPath, QString recordFolder = defaultRecordFolder(),
                                  QObject *parent = nullptr);
    ~SwayBindingKeySource() override;

    // Subscribes to binding events and binds the watched keys, telling the outcome through
    // bindingChanged before it returns. Fails with keys.no-sway when sway cannot be reached or
    // does not take the subscription.
    Result<void> start() override;
    void stop() override;
    bool isRunning() const override { return m_events != nullptr; }
    void watchKeys(const QList<quint16> &keyCodes) override;
    // The user's runtime folder's own folder for the records.
    static QString defaultRecordFolder();
    // Presses stay ignored after `false` until the events of the keys sway handled before it
    // have arrived: call it once the compositor has taken our keys.
    void setOwnKeysSending(bool sending) override;

private:
    Result<void> subscribe();
    void bind();
    void unbind();
    // Runs the commands in one request; an empty list succeeds at once.
    Result<QByteArray> run(const QStringList &commands) const;
    void readEvents();
    void handleBinding(const QByteArray &payload);
    void endHold(quint16 code);
    // Binds the release of every key pressed while `code` is held (with Shift too when withShift).
    void bindChordCatchers(quint16 code, bool withShift);
    void unbindChordCatchers();
    void bindAgain();
    void loseConnection();
    void releaseHeldKeys();
    void closeEvents();
    void removeBindingsOfEndedProcesses();
    // Keeps the commands that remove what is bound now, in this process's record.
    void writeRecord();

    QString m_socketPath;
    QString m_recordFolder;
    std::unique_ptr<QLocalSocket> m_events;
    SwayIpcReader m_reader;
    QList<quint16> m_watched;
    QList<quint16> m_bound;
    QSet<quint16> m_held;
    // The chord catchers bound: the held key they name and the modifiers they were bound with.
    QList<std::pair<quint16, QStringList>> m_chordCatchers;
    bool m_ownKeysSending = false;
    int m_ownKeysBarriers = 0;  // requests whose answers follow the events of our own keys
};

}  // namespace parlendo
