/*
 * Finds the desktop session on Linux without blocking the caller. detect() asks the session bus
 * for its names only when the environment points to Wayland and the bus is connected; both ways
 * end in finish(), which runs the names through findFamily and describeSession and makes the
 * result known.
 */
#include "dbusdesktopsessionprobe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>

namespace parlendo {

QString findSwaySocket(const QString &runtimeFolder)
{
    if (runtimeFolder.isEmpty())
        return {};
    // Sockets are listed only with QDir::System. When several match, the first in the directory
    // listing's order is taken.
    const QFileInfoList sockets =
        QDir(runtimeFolder).entryInfoList({QStringLiteral("sway-ipc.*.sock")}, QDir::System | QDir::NoDotAndDotDot);
    return sockets.isEmpty() ? QString() : sockets.first().absoluteFilePath();
}

DBusDesktopSessionProbe::DBusDesktopSessionProbe(QObject *parent)
    : DBusDesktopSessionProbe(QDBusConnection::sessionBus(), SessionEnvironment::ofThisProcess(), parent)
{
    // The delegated constructor has already filled m_environment here, and a SWAYSOCK from the
    // environment wins over the search.
    if (m_environment.swaySocket.isEmpty())
        m_environment.swaySocket = findSwaySocket(qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

DBusDesktopSessionProbe::DBusDesktopSessionProbe(const QDBusConnection &bus, SessionEnvironment environment,
                                                 QObject *parent)
    : DesktopSessionProbe(parent),
      m_bus(bus),
      m_environment(std::move(environment))
{}

void DBusDesktopSessionProbe::detect()
{
    if (std::exchange(m_started, true))
        return;
    // findFamily settles X11 before it looks at bus names, so an empty list is enough to ask.
    const bool x11 = findFamily(m_environment, {}).family == DesktopFamily::x11;
    if (x11 || !m_bus.isConnected()) {
        // Queued so that known() comes after detect() has returned, as it does when the bus is
        // asked.
        QMetaObject::invokeMethod(
            this, [this] { finish({}); }, Qt::QueuedConnection);
        return;
    }
    const QDBusMessage listNames =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(listNames, kBusTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // An error or a timeout gives an empty list, which leaves the decision to the sway socket
        // and the variables.
        finish(reply.isValid() ? reply.value() : QStringList());
    });
}

void DBusDesktopSessionProbe::finish(const QStringList &busNames)
{
    setKnown(describeSession(findFamily(m_environment, busNames)));
}

}  // namespace parlendo
