/*
 * Drives a Python child over its standard output, one line per step: first "ready" with a bus
 * name, then "taken Hold" after a call. Callers go through awaitReady() before holdCall(), which
 * addresses the name stored there.
 */
#include "silentbuspeer.h"

namespace parlendo::test {

namespace {
constexpr int kWaitMs = 10000;
}

SilentBusPeer::SilentBusPeer(const QString &busAddress)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(PARLENDO_FIXTURES_DIR "/silent_bus_peer.py"), busAddress});
}

SilentBusPeer::~SilentBusPeer()
{
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

QString SilentBusPeer::awaitReady()
{
    // "ready :1.5" gives two words and stores ":1.5"; a timeout gives one empty word and leaves
    // the name empty.
    const QList<QByteArray> words = readLine().trimmed().split(' ');
    if (words.size() == 2 && words.at(0) == "ready")
        m_service = QString::fromLatin1(words.at(1));
    return m_service;
}

QDBusMessage SilentBusPeer::holdCall() const
{
    return QDBusMessage::createMethodCall(m_service, QStringLiteral("/silent"), QStringLiteral("org.parlendo.Silent"),
                                          QStringLiteral("Hold"));
}

bool SilentBusPeer::awaitTakenCall() { return readLine().trimmed() == "taken Hold"; }

QByteArray SilentBusPeer::readLine()
{
    // The limit applies to each wait for more data, not to the whole line.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kWaitMs))
            return {};
    }
    return m_process.readLine();
}

}  // namespace parlendo::test
