#pragma once

#include <QDBusMessage>
#include <QProcess>
#include <QString>

namespace parlendo::test {

// A separate process on a D-Bus bus (tests/fixtures/silent_bus_peer.py) that takes a method call
// and never answers it: it stops inside the first call it takes, as a hung application does.
// Ended by its pid when dropped.
class SilentBusPeer {
public:
    explicit SilentBusPeer(const QString &busAddress);
    ~SilentBusPeer();

    // The peer's unique name on the bus once its object is there; empty if it never got there.
    QString awaitReady();
    // A call the peer takes and never answers.
    QDBusMessage holdCall() const;
    // Whether the peer has taken a call (and stopped inside it).
    bool awaitTakenCall();

private:
    QByteArray readLine();

    QProcess m_process;
    QString m_service;
};

}  // namespace parlendo::test
