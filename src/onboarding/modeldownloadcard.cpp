/*
 * Drives one model download and turns its reports into the card's properties. download() issues a
 * token and hands guarded callbacks to the backend; each report passes isCurrent before it touches
 * a field, and completion ends in finish(). Field changes in these methods go through assign(),
 * which emits the signal.
 */
#include "onboarding/modeldownloadcard.h"

#include "core/log.h"
#include "correction/localllmdownloader.h"
#include "hub/downloadfailure.h"

#include <cmath>

namespace parlendo {

ModelDownloadCard::ModelDownloadCard(Backend backend, QObject *parent)
    : QObject(parent),
      m_backend(std::move(backend)),
      m_ready(m_backend.isPresent())
{}

QString ModelDownloadCard::percentText() const
{
    return QString::number(static_cast<int>(std::floor(m_progress * 100))) + QLatin1Char('%');
}

void ModelDownloadCard::refreshPresence()
{
    assign(m_ready, m_backend.isPresent());
    // During a download the status belongs to the running transfer, so it is left alone.
    if (m_ready && !m_downloading) {
        assign(m_status, QString());
        assign(m_errorKey, QString());
    }
}

void ModelDownloadCard::download()
{
    const quint64 token = ++m_token;
    assign(m_downloading, true);
    assign(m_progress, 0.0);
    assign(m_status, QString());
    assign(m_errorKey, QString());
    m_backend.start(Reports{
        m_lifetime.guarded([this, token](double fraction) {
            if (isCurrent(token))
                assign(m_progress, fraction);
        }),
        m_lifetime.guarded([this, token](const QString &text) {
            if (isCurrent(token))
                assign(m_status, text);
        }),
        m_lifetime.guarded([this, token](const Result<void> &result) {
            if (isCurrent(token))
                finish(result);
        }),
    });
}

void ModelDownloadCard::cancel()
{
    if (!m_downloading)
        return;
    // Advanced before the backend is told, so a completion reported from inside its cancel() is
    // already stale.
    ++m_token;
    m_backend.cancel();
    assign(m_downloading, false);
    assign(m_progress, 0.0);
    assign(m_status, QString());
}

void ModelDownloadCard::finish(const Result<void> &result)
{
    // This also makes isCurrent false, so later reports under the same token are dropped.
    assign(m_downloading, false);
    if (!result) {
        const Error &error = result.error();
        printLine(QStringLiteral("[Onboarding] model download failed: ") + error.logText());
        assign(m_status, error.message.isEmpty() ? error.logText() : error.message);
        assign(m_errorKey, downloadFailureKey(error));
        return;
    }
    assign(m_ready, true);
    if (m_backend.succeeded)
        m_backend.succeeded();
}

template <typename T>
void ModelDownloadCard::assign(T &field, const T &value)
{
    // Each changed field emits separately, so a listener can see the card between two assignments,
    // such as no longer downloading but not yet ready.
    if (field == value)
        return;
    field = value;
    emit changed();
}

}  // namespace parlendo
