#include "platform/accessibility/linux/atspibus.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace parlendo {

namespace {

const QString kBusService = QString::fromLatin1(AtspiBus::kLauncherService);
const QString kBusPath = QString::fromLatin1(AtspiBus::kLauncherPath);
const QString kBusDaemon = QStringLiteral("org.freedesktop.DBus");
const QString kBusDaemonPath = QStringLiteral("/org/freedesktop/DBus");

// Only the GUI thread has events to keep handling; a pool thread's wait handles just the answer.
bool onGuiThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

// The bus library ends a call at its own time-out, but a wait for it was seen to go on for good
// once in a while (no answer, no time-out, the event loop running on): this deadline, a little
// later than the library's, ends the wait in any case.
constexpr int kDeadlineSlackMs = 250;

QDeadlineTimer callDeadline() { return QDeadlineTimer(AtspiBus::kCallTimeoutMs + kDeadlineSlackMs); }

// Waits as QDBus::BlockWithGui does: on the GUI thread, events other than user input keep being
// handled meanwhile.
QDBusMessage awaitAnswer(const QDBusPendingCall &pending, const QDeadlineTimer &deadline, const QString &asked)
{
    QDBusPendingCallWatcher watcher(pending);
    if (!watcher.isFinished() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        loop.exec(onGuiThread() ? QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents
                                : QEventLoop::WaitForMoreEvents);
    }
    if (watcher.isFinished())
        return watcher.reply();
    std::fprintf(stderr, "accessibility: no answer from %s within %d ms\n", qPrintable(asked),
                 AtspiBus::kCallTimeoutMs + kDeadlineSlackMs);
    return QDBusMessage::createError(QDBusError::NoReply, QStringLiteral("no answer in time"));
}

QDBusMessage callWithDeadline(const QDBusConnection &connection, const QDBusMessage &message)
{
    return awaitAnswer(connection.asyncCall(message, AtspiBus::kCallTimeoutMs), callDeadline(), message.service());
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
    const QDeadlineTimer deadline = callDeadline();
    QList<QDBusMessage> answers;
    for (qsizetype i = 0; i < pending.size(); ++i)
        answers.append(awaitAnswer(pending.at(i), deadline, calls.at(i).service()));
    return answers;
}

bool AtspiBus::isConnected() const { return QDBusConnection(m_name).isConnected(); }

std::optional<bool> AtspiBus::hasOwner(const QString &service) const
{
    const QDBusMessage reply = call(kBusDaemon, kBusDaemonPath, kBusDaemon, QStringLiteral("NameHasOwner"), {service});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toBool();
}

std::optional<qint64> AtspiBus::processIdOf(const QString &service) const
{
    const bool unique = service.startsWith(QLatin1Char(':'));
    if (unique) {
        const QMutexLocker locker(&m_processIdsLock);
        if (const auto known = m_processIds.constFind(service); known != m_processIds.constEnd())
            return *known;
    }
    const QDBusMessage reply =
        call(kBusDaemon, kBusDaemonPath, kBusDaemon, QStringLiteral("GetConnectionUnixProcessID"), {service});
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
