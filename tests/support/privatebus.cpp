#include "privatebus.h"

#include <QTest>

namespace parlendo::test {

namespace {

constexpr int kWaitMs = 10000;

}  // namespace

PrivateBus::PrivateBus()
{
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=" PARLENDO_FIXTURES_DIR "/bare_session_bus.conf"),
                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, kWaitMs))
        m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished(kWaitMs);
}

QDBusConnection PrivateBus::connect()
{
    // Qt keeps a connection by its name until it is dropped: a name is never used twice.
    static int count = 0;
    m_connections << QStringLiteral("private-bus-%1").arg(++count);
    return QDBusConnection::connectToBus(m_address, m_connections.last());
}

}  // namespace parlendo::test
