/*
 * Uses the session bus to keep one instance running and to pass requests to it. At launch, claim()
 * either takes the bus name and exports an ApplicationAdaptor, or asks the present owner to
 * activate. The adaptor turns incoming calls into signals of SingleInstance, which the rest of the
 * program acts on. ToggleMode::run() is the sending side for the command line: it goes through
 * requestAction(), which never tries to take the name.
 */
#include "app/singleinstance.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace parlendo {

namespace {

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][Instance] ") + line); }

// A missing key yields an empty byte array, which receivers of activationRequested must accept.
QByteArray startupIdOf(const QVariantMap &platformData)
{
    return platformData.value(QLatin1String(SingleInstance::kStartupIdKey)).toString().toUtf8();
}

// Only builds the message; the caller adds arguments in the order of the matching adaptor slot and
// sends it.
QDBusMessage applicationCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QLatin1String(SingleInstance::kServiceName),
                                          QLatin1String(SingleInstance::kObjectPath),
                                          QStringLiteral("org.freedesktop.Application"), method);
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
    // Without queueing, a losing process gets its answer at once and cannot inherit the name
    // later, when the owner quits. Refusing replacement keeps a later launch from taking the name
    // away from this one.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        // Owned by this object as its QObject child. registerObject() exports adaptors by default,
        // so callers reach the adaptor's slots and not the methods of SingleInstance.
        new ApplicationAdaptor(this);
        bus.registerObject(QLatin1String(kObjectPath), this);
        return Claim::primary;
    }
    QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
    QVariantMap platformData;
    if (!startupId.isEmpty())
        platformData.insert(QLatin1String(kStartupIdKey), QString::fromUtf8(startupId));
    activate << platformData;
    // Blocks for up to 5 seconds. An error is only logged: the result is still secondary, because
    // a silent owner still holds the name.
    const QDBusMessage answer = bus.call(activate, QDBus::Block, 5000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        log(QStringLiteral("the running instance did not answer: ") + answer.errorMessage());
    else
        log(QStringLiteral("already running: asked the running instance to come forward"));
    return Claim::secondary;
}

// Waits up to 5 seconds for the answer, so it blocks the calling thread. Success means the call
// was answered, not that the action has finished.
Result<void> SingleInstance::requestAction(const QDBusConnection &bus, const QString &action)
{
    if (!bus.isConnected())
        return Error::make(QStringLiteral("no-bus"), bus.lastError().message());
    QDBusMessage call = applicationCall(QStringLiteral("ActivateAction"));
    // A service file for the name must not start an instance just to toggle it.
    call.setAutoStartService(false);
    // The empty list and map stand for the parameter and the platform data. They must be sent,
    // since the bus matches a call to a slot by its argument types.
    call << action << QVariantList() << QVariantMap();
    const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
    if (answer.type() != QDBusMessage::ErrorMessage)
        return {};
    // The bus says NameHasNoOwner for a call that may not start the service, ServiceUnknown otherwise.
    if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || answer.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown))
        return Error::make(QStringLiteral("not-running"), answer.errorMessage());
    // Covers the remaining errors, a timeout among them. The error name goes into the detail
    // because the code alone does not tell them apart.
    return Error::make(QStringLiteral("no-answer"), answer.errorName() + QStringLiteral(": ") + answer.errorMessage());
}

ApplicationAdaptor::ApplicationAdaptor(SingleInstance *instance) : QDBusAbstractAdaptor(instance), m_instance(instance)
{}

void ApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    emit m_instance->activationRequested(startupIdOf(platformData));
}

// The URIs are ignored: opening something only brings the app forward, as Activate does.
void ApplicationAdaptor::Open(const QStringList &, const QVariantMap &platformData)
{
    emit m_instance->activationRequested(startupIdOf(platformData));
}

// The toggle is queued with m_instance as context, so it is dropped if that object is destroyed
// first. Every other action name counts as an activation.
void ApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &,
                                        const QVariantMap &platformData)
{
    if (actionName == QLatin1String(SingleInstance::kToggleAction)) {
        // Answered first: starting a dictation waits on other applications.
        QTimer::singleShot(0, m_instance, [instance = m_instance] { emit instance->toggleRequested(); });
        return;
    }
    log(QStringLiteral("unknown action \"%1\": coming forward instead").arg(actionName));
    emit m_instance->activationRequested(startupIdOf(platformData));
}

namespace ToggleMode {

namespace {

// Tells apart the codes that requestAction() sets; a new code there would fall through to the last
// line.
QString failureLine(const Error &error)
{
    if (error.code == QLatin1String("not-running"))
        return QStringLiteral("parlendoai: ParlendoAi is not running, so there is no dictation to toggle");
    if (error.code == QLatin1String("no-bus"))
        return QStringLiteral("parlendoai: no session bus to reach a running ParlendoAi (%1)").arg(error.detail);
    return QStringLiteral("parlendoai: the running ParlendoAi did not answer (%1)").arg(error.detail);
}

}  // namespace

std::optional<int> run(int argc, char **argv)
{
    bool toggle = false;
    // Starts at 1 to skip the program name and accepts the whole word only: "--toggle=1" does not
    // count.
    for (int i = 1; i < argc && !toggle; ++i)
        toggle = std::strcmp(argv[i], "--toggle") == 0;
    if (!toggle)
        return std::nullopt;
    // Created only once the flag is found, so after an empty result the caller can still make its
    // own application object; Qt allows one at a time. It has to exist before the bus is used.
    const QCoreApplication app(argc, argv);
    const Result<void> asked =
        SingleInstance::requestAction(QDBusConnection::sessionBus(), QLatin1String(SingleInstance::kToggleAction));
    if (asked)
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(failureLine(asked.error())));
    return 1;
}

}  // namespace ToggleMode

}  // namespace parlendo
