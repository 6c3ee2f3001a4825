/*
 * Follows one portal session from its handle to its end. The constructor sets m_listening when the
 * Closed subscription succeeds; whichever comes first of close(), onClosed() and the destructor
 * clears it through stopListening(), and the later ones do nothing.
 */
#include "platform/portal/portalsession.h"

#include "platform/portal/portalrequest.h"

#include <QDBusMessage>

#include <utility>

namespace parlendo {

namespace {

const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

}  // namespace

PortalSession::PortalSession(QDBusConnection bus, const QVariantMap &createResults, QObject *parent)
    : QObject(parent),
      m_bus(std::move(bus)),
      m_path(createResults.value(QStringLiteral("session_handle")).toString())
{
    if (!m_path.isEmpty())
        m_listening = m_bus.connect(PortalRequest::kService, m_path, kSessionInterface, QStringLiteral("Closed"), this,
                                    SLOT(onClosed()));
}

PortalSession::~PortalSession() { stopListening(); }

void PortalSession::close()
{
    if (!m_listening)
        return;
    stopListening();
    // The subscription is already gone, so a Closed signal that answers this call is not reported
    // as closed().
    m_bus.send(
        QDBusMessage::createMethodCall(PortalRequest::kService, m_path, kSessionInterface, QStringLiteral("Close")));
}

void PortalSession::onClosed()
{
    if (!m_listening)
        return;
    // Cleared before emitting, so a slot that calls close() sends no Close to a session that has
    // ended.
    stopListening();
    emit closed();
}

void PortalSession::stopListening()
{
    if (!std::exchange(m_listening, false))
        return;
    m_bus.disconnect(PortalRequest::kService, m_path, kSessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onClosed()));
}

}  // namespace parlendo
