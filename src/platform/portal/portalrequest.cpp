/*
 * Carries one portal call from subscription to a single outcome. send() subscribes to the
 * predicted path, arms a deadline and makes the call; the reply, the Response signal, the deadline
 * and close() can then arrive in varying order. Whichever ends the request first goes through
 * finish(), which sets m_finished, and the later ones check that flag or have been cancelled.
 */
#include "platform/portal/portalrequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <utility>

namespace parlendo {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

}  // namespace

PortalRequest::PortalRequest(QDBusConnection bus, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_bus(std::move(bus)),
      m_scheduler(scheduler)
{}

// Destruction ends the request silently: no signal is emitted and no Close is sent to the portal.
PortalRequest::~PortalRequest()
{
    m_scheduler.cancel(m_deadline);
    stopListening();
}

QString PortalRequest::pathFor(const QDBusConnection &bus, const QString &token)
{
    // ":1.42" becomes "1_42".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalRequest::send(const QString &interface, const QString &method, QVariantList arguments, const QString &token,
                         std::chrono::milliseconds answerLimit)
{
    m_method = method;
    // The list must not be empty: its last entry is taken off, given the token and put back.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    if (!listen(pathFor(m_bus, token))) {
        fail(QStringLiteral("no-portal"), QStringLiteral("cannot listen for the answer to ") + method);
        return;
    }
    m_deadline = m_scheduler.postAfter(answerLimit, [this] {
        // The task has already fired, so its id is cleared before close() reaches the cancel in
        // finish().
        m_deadline = 0;
        close();
        emit failed(QStringLiteral("timeout"), m_method + QStringLiteral(" was not answered"));
    });

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(kCallLimit.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        // The Response may overtake this reply; going on would subscribe again or report a second
        // outcome.
        if (m_finished)
            return;
        if (reply.isError())
            fail(QStringLiteral("no-portal"), m_method + QStringLiteral(": ") + reply.error().message());
        else if (!listen(reply.value().path()))  // a portal older than 0.9 picks its own path
            fail(QStringLiteral("no-portal"), QStringLiteral("cannot listen for the answer to ") + m_method);
    });
}

bool PortalRequest::listen(const QString &path)
{
    // The usual case: the reply names the predicted path and the subscription stays untouched.
    if (m_listening && path == m_path)
        return true;
    // Must run before m_path changes, as it disconnects using the old path.
    stopListening();
    m_path = path;
    m_listening = m_bus.connect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                                SLOT(onResponse(uint, QVariantMap)));
    return m_listening;
}

void PortalRequest::close()
{
    if (m_path.isEmpty() || m_finished)
        return;
    finish();
    // finish() leaves m_path in place, so the Close call can still use it.
    m_bus.send(QDBusMessage::createMethodCall(kService, m_path, kRequestInterface, QStringLiteral("Close")));
}

void PortalRequest::onResponse(uint code, const QVariantMap &results)
{
    if (m_finished)
        return;
    finish();
    emit answered(code, results);
}

void PortalRequest::fail(const QString &reason, const QString &detail)
{
    // Finishing before emitting means a close() called from a connected slot does nothing.
    finish();
    emit failed(reason, detail);
}

void PortalRequest::finish()
{
    // Nothing resets this flag, so an object serves one request only.
    m_finished = true;
    m_scheduler.cancel(std::exchange(m_deadline, 0));
    stopListening();
}

void PortalRequest::stopListening()
{
    if (!std::exchange(m_listening, false))
        return;
    m_bus.disconnect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
}

}  // namespace parlendo
