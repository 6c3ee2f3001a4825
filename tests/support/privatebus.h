#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace parlendo::test {

// A private D-Bus bus that starts nothing on demand, ended by its pid when dropped. address() is
// empty when the daemon did not come up.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    QString address() const { return m_address; }
    // A connection of its own each time, as a new app run would have.
    QDBusConnection connect();

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

}  // namespace parlendo::test
