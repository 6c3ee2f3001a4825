#include "platform/accessibility/linux/atspibus.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QThread>

namespace parlendo {

namespace {

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");

QDBusMessage callWithDeadline(const QDBusConnection &connection, QDBusMessage message)
{
    // Only the GUI thread has events to keep handling; a pool thread simply waits.
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    return connection.call(message, guiThread ? QDBus::BlockWithGui : QDBus::Block, AtspiBus::kCallTimeoutMs);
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

bool AtspiBus::isConnected() const { return QDBusConnection(m_name).isConnected(); }

std::optional<qint64> AtspiBus::processIdOf(const QString &service) const
{
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qint64(reply.arguments().constFirst().toUInt());
}

}  // namespace parlendo
