/*
 * Turns logind's D-Bus signal into willSleep(). The default constructor hands the system bus to
 * the other one, which subscribes; onPrepareForSleep() then filters what arrives.
 */
#include "platform/sleep/linux/logindsleepnotifier.h"

#include "core/log.h"

#include <QDBusConnection>

namespace parlendo {

LogindSleepNotifier::LogindSleepNotifier(QObject *parent) : LogindSleepNotifier(QDBusConnection::systemBus(), parent) {}

LogindSleepNotifier::LogindSleepNotifier(const QDBusConnection &bus, QObject *parent) : SleepNotifier(parent)
{
    if (!bus.isConnected()) {
        printLine(QStringLiteral("sleep: no system bus, sleep notifications off"));
        return;
    }
    // connect() is not const, hence the copy. It shares the underlying connection, so the
    // subscription outlasts it.
    QDBusConnection(bus).connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                 this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepNotifier::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        emit willSleep();
}

}  // namespace parlendo
