#pragma once

#include "platform/desktopsession/desktopsession.h"

#include <QDBusConnection>

namespace parlendo {

// The session from this process's environment and, in a Wayland session, the names on the
// session bus, read by one asynchronous call (bounded by kBusTimeoutMs; without an answer the
// environment alone decides). A sway IPC socket in the runtime folder counts like SWAYSOCK.
class DBusDesktopSessionProbe final : public DesktopSessionProbe {
    Q_OBJECT
public:
    static constexpr int kBusTimeoutMs = 2000;

    explicit DBusDesktopSessionProbe(QObject *parent = nullptr);
    // Tests pass their own bus and variables.
    DBusDesktopSessionProbe(const QDBusConnection &bus, SessionEnvironment environment, QObject *parent = nullptr);

    void detect() override;
    // The session variables the family is read from, the sway socket found included.
    const SessionEnvironment &environment() const { return m_environment; }

private:
    void finish(const QStringList &busNames);

    QDBusConnection m_bus;
    SessionEnvironment m_environment;
    bool m_started = false;
};

// A sway IPC socket ("sway-ipc.*.sock") in the folder, or nothing.
QString findSwaySocket(const QString &runtimeFolder);

}  // namespace parlendo
