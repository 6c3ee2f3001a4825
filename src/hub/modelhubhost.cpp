/*
 * Picks the base address for hub traffic by one HEAD request, and turns paths or main-site
 * addresses into addresses on the current base. resolveHubHost() connects its handler first and
 * queues start(). The reply or the timer then leads through onFinished() to decide(), and the
 * handler stores the base and schedules the probe's deletion.
 */
#include "hub/modelhubhost.h"

#include "core/log.h"
#include "hub/hubbase.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace parlendo {

QString rewriteHubURL(const QString &address)
{
    QString rewritten = address;
    return rewritten.replace(hubMainSiteBaseURL(), currentHubBaseURL(), Qt::CaseSensitive);
}

QString hubURL(const QString &path) { return currentHubBaseURL() + path; }

ModelHubHostProbe::ModelHubHostProbe(int timeoutMs, QObject *parent)
    : QObject(parent),
      m_timeoutMs(timeoutMs),
      m_network(new QNetworkAccessManager(this))
{
    // Nothing of the probe is kept: no cookies, no cache, no stored credentials.
    m_network->setCookieJar(nullptr);
    m_network->setCache(nullptr);
}

ModelHubHostProbe::~ModelHubHostProbe()
{
    // abort() emits finished() synchronously, so the connection is cut first to keep onFinished()
    // from running on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void ModelHubHostProbe::start()
{
    const QUrl url(hubMainSiteBaseURL() + QStringLiteral("/api/whoami-v2"));
    // This path emits decided() from inside start(), so a receiver must be connected before the
    // call.
    if (!url.isValid() || url.scheme().isEmpty()) {
        decide(hubMirrorBaseURL());
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    // With redirects left unfollowed, a 302 is itself the answer and counts as reachable.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->head(request);
    connect(m_reply, &QNetworkReply::finished, this, &ModelHubHostProbe::onFinished);
    // The whole exchange is bounded too, not only the wait for each packet.
    QTimer::singleShot(m_timeoutMs, this, &ModelHubHostProbe::onTimeout);
}

void ModelHubHostProbe::onTimeout()
{
    // The timer is not stopped when a reply arrives, so it can still fire after the decision.
    if (m_decided || !m_reply)
        return;
    // Set before abort(), which runs onFinished() at once, where the flag selects the timeout
    // text.
    m_timedOut = true;
    m_reply->abort();
}

void ModelHubHostProbe::onFinished()
{
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is tested before error(), because Qt reports a 404 as an error too: 404 selects
    // the main site, 503 the mirror.
    if (status.isValid()) {
        const int code = status.toInt();
        decide(code >= 200 && code <= 499 ? hubMainSiteBaseURL() : hubMirrorBaseURL());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = m_timedOut || reply->error() == QNetworkReply::OperationCanceledError
                                       || reply->error() == QNetworkReply::TimeoutError
                                   ? QStringLiteral("请求超时")
                                   : reply->errorString();
        printLine(QStringLiteral("[HFHost] 主站探测失败: ") + reason + QStringLiteral("，使用镜像"));
    }
    decide(hubMirrorBaseURL());
}

void ModelHubHostProbe::decide(const QString &baseURL)
{
    if (m_decided)
        return;
    m_decided = true;
    emit decided(baseURL);
}

ModelHubHostProbe *resolveHubHost(int timeoutMs, QObject *owner)
{
    auto *probe = new ModelHubHostProbe(timeoutMs, owner);
    QObject::connect(probe, &ModelHubHostProbe::decided, probe, [probe](const QString &baseURL) {
        setSelectedHubBaseURL(baseURL);
        printLine(QStringLiteral("[HFHost] 选定: ") + baseURL);
        probe->deleteLater();
    });
    // Queued, so the caller (app start) returns before any network work begins.
    QMetaObject::invokeMethod(probe, &ModelHubHostProbe::start, Qt::QueuedConnection);
    return probe;
}

}  // namespace parlendo
