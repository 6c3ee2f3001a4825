/*
 * Runs one download at a time and turns its byte counts into a progress fraction and a status
 * text. start() wires a new HubFileTransfer to showBytes, which goes through setProgress, and to
 * the completion, which receives the file's path or the error. The generation number captured by
 * both handlers ties them to their own start.
 */
#include "models/labdownload.h"

#include "core/log.h"
#include "hub/hubfiletransfer.h"
#include "models/labrules.h"

#include <QUuid>

namespace parlendo {

LabDownload::LabDownload(QNetworkAccessManager &network, QString folder, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_folder(std::move(folder))
{}

LabDownload::~LabDownload()
{
    // Cut off and deleted here, since QObject's own child cleanup runs only after the members the
    // handlers use are gone.
    if (m_transfer)
        m_transfer->disconnect(this);
    delete m_transfer;
}

void LabDownload::start(const QUrl &url, const QString &name, Completion completion)
{
    // Once disconnected, the replaced transfer no longer reaches its completion.
    if (m_transfer) {
        m_transfer->disconnect(this);
        m_transfer->deleteLater();
    }
    // A second guard against stale signals: handlers made with 1 do nothing once another start has
    // raised the number to 2.
    const quint64 generation = ++m_generation;
    m_url = url.toString();
    m_name = name;
    setActive(true);
    // Without this, a language change while connecting would show the previous download's bytes.
    m_bytes.reset();
    setProgress(0, QStringLiteral("Connecting..."));

    const QString destination =
        m_folder + QStringLiteral("/lab_dl_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto *transfer = new HubFileTransfer(m_network, url, destination, HubFileTransfer::Options{}, this);
    m_transfer = transfer;
    connect(transfer, &HubFileTransfer::progress, this, [this, generation](qint64 received, qint64 total) {
        if (generation != m_generation)
            return;
        showBytes(received, total);
    });
    connect(transfer, &HubFileTransfer::finished, this,
            [this, generation, destination, completion](const Result<void> &result) {
                if (generation != m_generation) {
                    printLine(QStringLiteral("[ParlendoAi][Lab] a replaced download ended; its outcome is dropped"));
                    return;
                }
                // Inactive before the completion runs, so the completion already sees this
                // download as ended.
                setActive(false);
                if (result)
                    completion(destination);
                else
                    completion(result.error());
            });
    transfer->start();
}

void LabDownload::cancel()
{
    if (!m_transfer || !m_isActive)
        return;
    // The generation stays the same, so the transfer's finished signal still reaches the
    // completion; its own setActive(false) then changes nothing.
    setActive(false);
    m_statusLabel.clear();
    emit progressChanged();
    m_transfer->cancel();
}

void LabDownload::setLocale(AppSupportedLocale locale)
{
    m_locale = locale;
    if (m_isActive && m_bytes)
        showBytes(m_bytes->first, m_bytes->second);
}

void LabDownload::showBytes(qint64 received, qint64 total)
{
    m_bytes = {received, total};
    const LabDownloadProgress shown = labDownloadProgress(received, total, m_locale);
    setProgress(shown.fraction, shown.text);
}

void LabDownload::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged();
}

void LabDownload::setProgress(double fraction, const QString &text)
{
    if (m_progress == fraction && m_statusLabel == text)
        return;
    m_progress = fraction;
    m_statusLabel = text;
    emit progressChanged();
}

}  // namespace parlendo
