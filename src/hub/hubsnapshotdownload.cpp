#include "hub/hubsnapshotdownload.h"

#include "hub/hubbase.h"
#include "hub/hubfiletransfer.h"
#include "hub/modelhubhost.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace parlendo {

namespace {

Error listingError(const QString &detail)
{
    return Error::make(HubError::kListing, detail, QStringLiteral("无法解析 HuggingFace 文件列表"));
}

// The byte size a listing entry gives, directly or for its large-file storage; -1 when none.
qint64 listedSize(const QJsonObject &entry)
{
    const QJsonValue size = entry.value(QLatin1String("size"));
    const QJsonValue lfsSize = entry.value(QLatin1String("lfs")).toObject().value(QLatin1String("size"));
    const QJsonValue given = size.isDouble() ? size : lfsSize;
    if (!given.isDouble() || given.toDouble() < 0 || given.toDouble() > 9e15)
        return -1;
    return qint64(given.toDouble());
}

}  // namespace

HubSnapshotDownload::HubSnapshotDownload(QNetworkAccessManager &network, Request request, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_request(std::move(request))
{}

HubSnapshotDownload::~HubSnapshotDownload()
{
    if (m_listReply) {
        m_listReply->disconnect(this);
        m_listReply->abort();
        m_listReply->deleteLater();
    }
}

bool HubSnapshotDownload::isValidRepoId(const QString &repoId)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return pattern.match(repoId).hasMatch() && !repoId.contains(QLatin1String(".."));
}

Result<QStringList> HubSnapshotDownload::parseListing(const QByteArray &body,
                                                      const std::function<bool(const QString &)> &keep,
                                                      const QString &markerFile, QHash<QString, qint64> *sizes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::make(kInvalidJson, parseError.errorString(),
                           QStringLiteral("文件列表不是有效的 JSON：") + parseError.errorString());
    if (!document.isObject() || !document.object().value(QLatin1String("siblings")).isArray())
        return listingError(QStringLiteral("no siblings array"));
    QStringList names;
    bool hasMarker = false;
    for (const QJsonValue &entry : document.object().value(QLatin1String("siblings")).toArray()) {
        if (!entry.isObject())
            return listingError(QStringLiteral("siblings entry is not an object"));
        const QJsonValue name = entry.toObject().value(QLatin1String("rfilename"));
        if (!name.isString())
            continue;
        const QString path = name.toString();
        if (!isSafeRelativePath(path))
            return Error::make(HubError::kInvalidPath, path, QStringLiteral("文件列表含有非法路径：") + path);
        if (keep && !keep(path))
            continue;
        if (const qint64 size = listedSize(entry.toObject()); sizes && size >= 0)
            sizes->insert(path, size);
        if (!markerFile.isEmpty() && path == markerFile)
            hasMarker = true;
        else
            names.append(path);
    }
    if (hasMarker)
        names.append(markerFile);
    return names;
}

void HubSnapshotDownload::start()
{
    if (!isValidRepoId(m_request.repoId)) {
        finish(Error::make(HubError::kInvalidPath, m_request.repoId,
                           QStringLiteral("Invalid repository ID: ") + m_request.repoId));
        return;
    }
    const QUrl url(rewriteHubURL(hubMainSiteBaseURL() + QStringLiteral("/api/models/") + m_request.repoId));
    QNetworkRequest request(url);
    // The listing carries the token when there is one, so it may only follow same-site redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!m_request.bearerToken.isEmpty() && isMainSiteURL(url))
        request.setRawHeader("Authorization", "Bearer " + m_request.bearerToken.toUtf8());
    m_listReply = m_network.get(request);
    connect(m_listReply, &QNetworkReply::finished, this, &HubSnapshotDownload::onListFinished);
}

void HubSnapshotDownload::onListFinished()
{
    QNetworkReply *reply = m_listReply;
    reply->deleteLater();
    m_listReply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        finish(hubHttpError(status.toInt(), m_request.repoId));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        finish(Error::make(HubError::kNetwork, reply->errorString(), reply->errorString()));
        return;
    }
    Result<QStringList> names = parseListing(reply->readAll(), m_request.keep, m_request.markerFile, &m_sizes);
    if (!names) {
        finish(names.error());
        return;
    }
    // Fetching gigabytes of a model that cannot be complete helps nobody.
    if (const QStringList missing = missingFiles(names.value()); !missing.isEmpty()) {
        finish(missingError(missing));
        return;
    }
    if (!QDir().mkpath(m_request.folder)) {
        finish(Error::make(HubError::kFile, m_request.folder, QStringLiteral("无法创建模型目录：") + m_request.folder));
        return;
    }
    m_names = std::move(names).value();
    emit listed(m_names);
    next();
}

void HubSnapshotDownload::next()
{
    const QDir folder(m_request.folder);
    while (m_index < m_names.size() && QFileInfo::exists(folder.filePath(m_names[m_index])))
        ++m_index;
    if (m_index >= m_names.size()) {
        const QStringList missing = missingFiles();
        finish(missing.isEmpty() ? Result<void>() : Result<void>(missingError(missing)));
        return;
    }
    const QString name = m_names[m_index];
    const QUrl url(rewriteHubURL(hubMainSiteBaseURL() + QLatin1Char('/') + m_request.repoId
                                 + QStringLiteral("/resolve/main/") + name));
    m_transfer = new HubFileTransfer(m_network, url, folder.filePath(name),
                                     {m_request.bearerToken, {}, m_sizes.value(name, -1)}, this);
    connect(m_transfer, &HubFileTransfer::progress, this, &HubSnapshotDownload::fileProgress);
    connect(m_transfer, &HubFileTransfer::finished, this, [this, name](const Result<void> &result) {
        m_transfer->deleteLater();
        m_transfer = nullptr;
        if (!result) {
            finish(result);
            return;
        }
        emit fileStored(name, m_index, int(m_names.size()));
        ++m_index;
        if (!m_done)
            next();
    });
    emit fileStarted(name, m_index, int(m_names.size()));
    if (m_transfer)
        m_transfer->start();
}

QStringList HubSnapshotDownload::missingFiles(const QStringList &coming) const
{
    const QDir folder(m_request.folder);
    QStringList missing;
    for (const QString &name : m_request.requiredFiles) {
        if (!coming.contains(name) && !QFileInfo(folder.filePath(name)).isFile())
            missing.append(name);
    }
    return missing;
}

Error HubSnapshotDownload::missingError(const QStringList &missing) const
{
    const QString names = missing.join(QStringLiteral(", "));
    return Error::make(HubError::kIncomplete, m_request.repoId + QStringLiteral(" lacks ") + names,
                       QStringLiteral("模型文件不完整，缺少：") + names);
}

void HubSnapshotDownload::cancel() { finish(hubCancelledError()); }

void HubSnapshotDownload::finish(Result<void> result)
{
    if (m_done)
        return;
    m_done = true;
    if (m_listReply) {
        m_listReply->disconnect(this);
        m_listReply->abort();
        m_listReply->deleteLater();
        m_listReply = nullptr;
    }
    if (m_transfer) {
        m_transfer->disconnect(this);
        m_transfer->cancel();
        m_transfer->deleteLater();
        m_transfer = nullptr;
    }
    emit finished(result);
}

}  // namespace parlendo
