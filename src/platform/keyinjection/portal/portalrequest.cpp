/*
 * Subscribes to a request path's Response signal and turns the first one into a single answered()
 * emission. An answer and close() both set m_answered and drop the subscription, so whichever
 * comes first silences the other.
 */
#include "platform/keyinjection/portal/portalrequest.h"

#include <QDBusMessage>

#include <utility>

namespace parlendo {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

}  // namespace

PortalRequest::PortalRequest(QDBusConnection bus, QString service, QObject *parent)
    : QObject(parent),
      m_bus(std::move(bus)),
      m_service(std::move(service))
{}

PortalRequest::~PortalRequest() { stopListening(); }

QString PortalRequest::pathFor(const QDBusConnection &bus, const QString &token)
{
    // ":1.42" becomes "1_42".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool PortalRequest::listen(const QString &path)
{
    if (m_listening && path == m_path)
        return true;
    // Runs before m_path changes, since disconnect() needs the path the subscription was made
    // with.
    stopListening();
    m_path = path;
    m_listening = m_bus.connect(m_service, m_path, kRequestInterface, QStringLiteral("Response"), this,
                                SLOT(onResponse(uint, QVariantMap)));
    return m_listening;
}

void PortalRequest::close()
{
    if (m_path.isEmpty() || m_answered)
        return;
    // Set before Close goes out, so a Response already on its way is swallowed by onResponse().
    m_answered = true;
    m_bus.send(QDBusMessage::createMethodCall(m_service, m_path, kRequestInterface, QStringLiteral("Close")));
    stopListening();
}

void PortalRequest::onResponse(uint code, const QVariantMap &results)
{
    if (std::exchange(m_answered, true))
        return;
    stopListening();
    // Emitted last, so no member is touched once the handlers have run.
    emit answered(code, results);
}

void PortalRequest::stopListening()
{
    // Clearing the flag first makes repeated calls harmless: listen(), close(), onResponse() and
    // the destructor all come through here.
    if (!std::exchange(m_listening, false))
        return;
    m_bus.disconnect(m_service, m_path, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
}

}  // namespace parlendo
