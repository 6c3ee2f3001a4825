#pragma once

#include "platform/sleep/sleepnotifier.h"

class QDBusConnection;

namespace parlendo {

// Sleep from logind: willSleep() on PrepareForSleep(true) of org.freedesktop.login1.Manager
// (PrepareForSleep(false), the wake-up, is ignored). Without the bus nothing is emitted and one
// line says so.
class LogindSleepNotifier final : public SleepNotifier {
    Q_OBJECT
public:
    // Watches the system bus.
    explicit LogindSleepNotifier(QObject *parent = nullptr);
    // Watches the given bus (tests use a private one).
    explicit LogindSleepNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

private slots:
    void onPrepareForSleep(bool sleeping);
};

}  // namespace parlendo
