#include "platform/accessibility/linux/atspibus.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QThread>

namespace parlendo {

namespace {

const QString kBusService = QString::fromLatin1(AtspiBus::kLauncherService);
const QString kBusPath = QString::fromLatin1(AtspiBus::kLauncherPath);

// Only the GUI thread has events to keep handling; a pool thread simply waits.
bool onGuiThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

QDBusMessage callWithDeadline(const QDBusConnection &connection, QDBusMessage message)
{
    return connection.call(message, onGuiThread() ? QDBus::BlockWithGui : QDBus::Block, AtspiBus::kCallTimeoutMs);
}

// As QDBus::BlockWithGui waits: events other than user input keep being handled meanwhile.
void awaitAnswer(QDBusPendingCall &pending)
{
    if (!onGuiThread()) {
        pending.waitForFinished();
        return;
    }
    QDBusPendingCallWatcher watcher(pending);
    if (watcher.isFinished())
        return;
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

QDBusMessage AtspiBus::callSessionBus(const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, interface, method);
    call.setArguments(arguments);
    return callWithDeadline(QDBusConnection::sessionBus(), call);
}

std::shared_ptr<const AtspiBus> AtspiBus::connect()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    const QDBusMessage reply = callSessionBus(kBusService, QStringLiteral("GetAddress"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nullptr;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return nullptr;
    static QAtomicInteger<int> serial;
    const QString name = QStringLiteral("parlendo-a11y-%1").arg(serial.fetchAndAddRelaxed(1));
    if (!QDBusConnection::connectToBus(address, name).isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    return std::shared_ptr<const AtspiBus>(new AtspiBus(name));
}

AtspiBus::AtspiBus(const QString &name) : m_name(name) {}

AtspiBus::~AtspiBus() { QDBusConnection::disconnectFromBus(m_name); }

QDBusMessage AtspiBus::call(const QString &service, const QString &path, const QString &interface,
                            const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return callWithDeadline(QDBusConnection(m_name), call);
}

QList<QDBusMessage> AtspiBus::callAll(const QList<QDBusMessage> &calls) const
{
    const QDBusConnection connection(m_name);
    QList<QDBusPendingCall> pending;
    for (const QDBusMessage &call : calls)
        pending.append(connection.asyncCall(call, kCallTimeoutMs));
    QList<QDBusMessage> answers;
    for (QDBusPendingCall &call : pending) {
        awaitAnswer(call);
        answers.append(call.reply());
    }
    return answers;
}

bool AtspiBus::isConnected() const { return QDBusConnection(m_name).isConnected(); }

std::optional<qint64> AtspiBus::processIdOf(const QString &service) const
{
    const bool unique = service.startsWith(QLatin1Char(':'));
    if (unique) {
        const QMutexLocker locker(&m_processIdsLock);
        if (const auto known = m_processIds.constFind(service); known != m_processIds.constEnd())
            return *known;
    }
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const qint64 processId = reply.arguments().constFirst().toUInt();
    if (unique) {
        const QMutexLocker locker(&m_processIdsLock);
        m_processIds.insert(service, processId);
    }
    return processId;
}

}  // namespace parlendo
