#pragma once

#include "core/scheduler.h"
#include "platform/keyinjection/keyinjector.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QDBusServiceWatcher;

namespace parlendo {

class DefaultsStore;
class PortalRequest;
class PortalSession;

// Key events through the RemoteDesktop portal of xdg-desktop-portal, the road into native Wayland
// windows on GNOME. One portal session serves the injector's whole life, so its dialog shows once:
// start() opens it (the app calls it at start-up in a GNOME session); a key asked for before then
// starts it too, and fails. Where the portal offers version 2, the permission is kept between app
// runs through a restore token held in the defaults under kRestoreTokenKey (never logged).
//
// Every call returns at once: the session starts in the background (its dialog may wait minutes
// for the user) and keys are queued, each sent once the portal answered the one before. A key asked
// for before the session started fails with keyinjection.portal-not-started, once the portal
// refused or ended the session with keyinjection.portal-unavailable (reason() tells why). The
// portal types only keysyms of the session's keyboard layout and says nothing of those it drops,
// so characters it may not have fail with keyinjection.not-in-layout before any key goes out;
// see isTypeable(). focusedWindowClass() knows nothing: the portal does not tell.
//
// GUI thread only. The defaults, scheduler and bus must outlive the injector.
class PortalKeyInjector final : public QObject, public KeyInjector {
    Q_OBJECT
public:
    enum class State { idle, starting, started, unavailable };
    Q_ENUM(State)

    static inline const QString kRestoreTokenKey = QStringLiteral("remoteDesktopRestoreToken");
    static constexpr std::chrono::milliseconds kAnswerLimit{20000};
    // The user answers the dialog; one left open this long counts as refused.
    static constexpr std::chrono::minutes kDialogLimit{10};

    PortalKeyInjector(DefaultsStore &defaults, Scheduler &scheduler,
                      QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalKeyInjector() override;

    // Opens the portal session once; later calls do nothing.
    void start();
    State state() const { return m_state; }
    bool isAvailable() const { return m_state == State::started; }
    // Why the road is unavailable: no-bus, no-portal, denied (the user refused), ended (the
    // portal ended the request), closed (the session ended later), timeout, no-keyboard or
    // portal-gone; empty while it is not.
    QString reason() const { return m_reason; }

    // Characters with a keysym in every Latin keyboard layout: printable ASCII, Return and Tab.
    static bool isTypeable(const QString &character);

    Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) override;
    Result<void> postBackspace() override;
    Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) override;
    bool canType(const QString &character) const override { return isTypeable(character); }
    void startText(const QString &) override {}
    void finishText() override {}
    std::optional<QString> focusedWindowClass() override { return std::nullopt; }

signals:
    void stateChanged(parlendo::PortalKeyInjector::State state);

private:
    using Results = std::function<void(const QVariantMap &results)>;

    void createSession(uint version);
    void selectDevices(uint version);
    void startSession(uint version);
    void finishStart(uint version, const QVariantMap &results);
    void request(const QString &method, const QVariantList &arguments, std::chrono::milliseconds answerLimit,
                 const Results &onSuccess);
    void answer(uint code, const QVariantMap &results, const Results &onSuccess);
    QVariant sessionPath() const;
    void fail(const QString &reason, const QString &detail = {});
    void endRequest();
    void setState(State state);

    Result<void> ready();
    Result<void> sendChord(const std::vector<int> &keysyms, const TargetCheck &onTarget);
    void notify(int keysym, bool pressed);
    void sendNextKey();

    DefaultsStore &m_defaults;
    Scheduler &m_scheduler;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_portalWatcher = nullptr;
    State m_state = State::idle;
    QString m_reason;
    PortalSession *m_session = nullptr;
    PortalRequest *m_request = nullptr;
    int m_tokens = 0;
    // Key events not yet answered, the one in flight first.
    std::deque<std::pair<int, bool>> m_keys;
};

}  // namespace parlendo
