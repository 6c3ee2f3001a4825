#include "app/singleinstance.h"

#include "core/log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace parlendo {

namespace {

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][Instance] ") + line); }

QByteArray startupIdOf(const QVariantMap &platformData)
{
    return platformData.value(QLatin1String(SingleInstance::kStartupIdKey)).toString().toUtf8();
}

}  // namespace

SingleInstance::Claim SingleInstance::claim(const QByteArray &startupId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        log(QStringLiteral("no session bus (%1): running without the one-instance check")
                .arg(bus.lastError().message()));
        return Claim::unchecked;
    }
    const QString service = QLatin1String(kServiceName);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        new ApplicationAdaptor(this);
        bus.registerObject(QLatin1String(kObjectPath), this);
        return Claim::primary;
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(
        service, QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    QVariantMap platformData;
    if (!startupId.isEmpty())
        platformData.insert(QLatin1String(kStartupIdKey), QString::fromUtf8(startupId));
    activate << platformData;
    const QDBusMessage answer = bus.call(activate, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        log(QStringLiteral("the running instance did not answer: ") + answer.errorMessage());
    else
        log(QStringLiteral("already running: asked the running instance to come forward"));
    return Claim::secondary;
}

ApplicationAdaptor::ApplicationAdaptor(SingleInstance *instance) : QDBusAbstractAdaptor(instance), m_instance(instance)
{}

void ApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    emit m_instance->activationRequested(startupIdOf(platformData));
}

void ApplicationAdaptor::Open(const QStringList &, const QVariantMap &platformData)
{
    emit m_instance->activationRequested(startupIdOf(platformData));
}

void ApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &,
                                        const QVariantMap &platformData)
{
    log(QStringLiteral("unknown action \"%1\": coming forward instead").arg(actionName));
    emit m_instance->activationRequested(startupIdOf(platformData));
}

}  // namespace parlendo
