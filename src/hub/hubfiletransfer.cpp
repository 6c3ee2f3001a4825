#include "hub/hubfiletransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace parlendo {

namespace {

constexpr int kMaxRedirects = 10;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only the web is followed: a redirect to file:, ftp: or data: must never fill a model file.
bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Media types are case-insensitive ("TEXT/HTML; charset=utf-8" is a web page too).
bool isHtml(const QVariant &contentType)
{
    const QString mediaType = contentType.toString().section(QLatin1Char(';'), 0, 0).trimmed();
    return mediaType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0;
}

// The hub's large-file answers name the content's SHA-256 as their linked ETag, quoted and maybe
// weak; anything else (a git blob id, a server's own tag) says nothing we can check.
QByteArray sha256FromEtag(QByteArray etag)
{
    etag = etag.trimmed();
    if (etag.startsWith("W/"))
        etag = etag.mid(2);
    if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"'))
        etag = etag.mid(1, etag.size() - 2);
    etag = etag.toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(QString::fromLatin1(etag)).hasMatch() ? etag : QByteArray();
}

Error fileError(const QString &detail)
{
    return Error::make(HubError::kFile, detail, QStringLiteral("无法写入模型文件：") + detail);
}

}  // namespace

HubFileTransfer::HubFileTransfer(QNetworkAccessManager &network, QUrl url, QString destination, Options options,
                                 QObject *parent)
    : QObject(parent),
      m_network(network),
      m_url(std::move(url)),
      m_destination(std::move(destination)),
      m_options(std::move(options))
{}

HubFileTransfer::~HubFileTransfer()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (!m_done) {
        m_part.close();
        QFile::remove(partPath());
    }
}

QString HubFileTransfer::fileName() const { return m_url.fileName(); }

void HubFileTransfer::start()
{
    if (!QDir().mkpath(QFileInfo(m_destination).absolutePath())) {
        finish(fileError(QFileInfo(m_destination).absolutePath()));
        return;
    }
    m_part.setFileName(partPath());
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        finish(fileError(m_part.errorString()));
        return;
    }
    request(m_url);
}

void HubFileTransfer::cancel()
{
    if (m_done)
        return;
    finish(hubCancelledError());
}

void HubFileTransfer::request(const QUrl &url)
{
    if (!isMainSiteURL(url))
        m_sendToken = false;
    QNetworkRequest request(url);
    // Redirects are followed here, hop by hop, so the token never follows one to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The bytes as stored; a decompressed body would not match the announced length.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_sendToken && !m_options.bearerToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_options.bearerToken.toUtf8());
    m_bodyWanted = false;
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(kReadBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HubFileTransfer::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &HubFileTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HubFileTransfer::onReplyFinished);
}

void HubFileTransfer::onMetaData()
{
    noteHubStatement(*m_reply);
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_bodyWanted = status >= 200 && status <= 299;
    if (!m_bodyWanted)
        return;
    // Qt may send the request again after a cut connection: start the body over.
    m_part.resize(0);
    m_part.seek(0);
    m_received = 0;
    m_hash.reset();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_total = length.isValid() ? length.toLongLong() : -1;
}

void HubFileTransfer::onReadyRead()
{
    if (!m_bodyWanted || m_writeError) {
        m_reply->readAll();
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    if (m_part.write(chunk) != chunk.size()) {
        m_writeError = fileError(m_part.errorString());
        m_reply->abort();
        return;
    }
    m_hash.addData(chunk);
    m_received += chunk.size();
    emit progress(m_received, m_total);
}

void HubFileTransfer::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    m_reply = nullptr;
    if (m_writeError) {
        finish(*m_writeError);
        return;
    }
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.toInt();
    if (statusValue.isValid() && isRedirect(status)) {
        noteHubStatement(*reply);
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (target.isEmpty() || ++m_redirects > kMaxRedirects) {
            finish(hubHttpError(status, fileName()));
            return;
        }
        const QUrl next = reply->url().resolved(target);
        if (!isWebScheme(next)) {
            finish(Error::make(HubError::kRedirect,
                               QStringLiteral("redirect to %1 for %2").arg(next.scheme(), fileName()),
                               QStringLiteral("下载被重定向到不支持的地址：") + fileName()));
            return;
        }
        request(next);
        return;
    }
    finish(complete(reply));
}

Result<void> HubFileTransfer::complete(QNetworkReply *reply)
{
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusValue.isValid() && (statusValue.toInt() < 200 || statusValue.toInt() > 299))
        return hubHttpError(statusValue.toInt(), fileName());
    if (reply->error() != QNetworkReply::NoError)
        return Error::make(HubError::kNetwork, reply->errorString(), reply->errorString());
    if (!statusValue.isValid())
        return Error::make(HubError::kNetwork, QStringLiteral("not an HTTP answer"), QStringLiteral("服务器应答无效"));
    // A model file is never a web page: an error page served as 200 must not become a model.
    if (isHtml(reply->header(QNetworkRequest::ContentTypeHeader)))
        return Error::make(HubError::kInvalidFile, QStringLiteral("text/html answer for ") + fileName(),
                           QStringLiteral("服务器返回了网页而不是模型文件：") + fileName());
    if (Result<void> length = checkLength(); !length)
        return length;
    if (Result<void> digest = checkDigest(); !digest)
        return digest;
    if (!m_part.flush())
        return fileError(m_part.errorString());
    m_part.close();
    if (m_options.check) {
        if (Result<void> checked = m_options.check(partPath()); !checked)
            return checked.error();
    }
    // rename() replaces the destination in one step: there is always either the old file or the
    // complete new one.
    std::error_code error;
    std::filesystem::rename(partPath().toStdString(), m_destination.toStdString(), error);
    if (error)
        return fileError(QString::fromStdString(error.message()));
    return {};
}

// The hub's resolve answer (often the redirect to its content server) states the size and SHA-256
// of a large file; whichever hop says so, it holds for the body at the end.
void HubFileTransfer::noteHubStatement(const QNetworkReply &reply)
{
    bool sized = false;
    const qint64 size = reply.rawHeader("X-Linked-Size").trimmed().toLongLong(&sized);
    if (sized && size >= 0)
        m_linkedSize = size;
    if (const QByteArray sha = sha256FromEtag(reply.rawHeader("X-Linked-Etag")); !sha.isEmpty())
        m_linkedSha256 = sha;
    static const QRegularExpression commit(QStringLiteral("^[0-9a-f]{40}$"));
    if (const QString named = QString::fromLatin1(reply.rawHeader("X-Repo-Commit").trimmed());
        commit.match(named).hasMatch())
        m_repoCommit = named;
}

// A model file is never empty, and it has the length the server announced and every size the hub
// states: a body cut short where the server gave no length must not pass.
Result<void> HubFileTransfer::checkLength() const
{
    if (m_received == 0)
        return Error::make(HubError::kIncomplete, QStringLiteral("empty body"),
                           QStringLiteral("下载的文件为空：") + fileName());
    const auto incomplete = [this](qint64 expected) {
        return Error::make(HubError::kIncomplete, QStringLiteral("%1 of %2 bytes").arg(m_received).arg(expected),
                           QStringLiteral("下载不完整：") + fileName());
    };
    if (m_total >= 0 && m_received != m_total)
        return incomplete(m_total);
    if (m_options.expectedSize >= 0 && m_received != m_options.expectedSize)
        return incomplete(m_options.expectedSize);
    if (m_linkedSize >= 0 && m_received != m_linkedSize)
        return incomplete(m_linkedSize);
    return {};
}

Result<void> HubFileTransfer::checkDigest()
{
    const QByteArray actual = m_hash.result().toHex();
    for (const QByteArray &stated : {m_options.expectedSha256.toLower(), m_linkedSha256}) {
        if (!stated.isEmpty() && stated != actual)
            return Error::make(HubError::kChecksum,
                               QStringLiteral("sha256 %1, the hub states %2 for %3")
                                   .arg(QString::fromLatin1(actual), QString::fromLatin1(stated), fileName()),
                               QStringLiteral("下载的文件校验失败：") + fileName());
    }
    return {};
}

void HubFileTransfer::finish(Result<void> result)
{
    if (m_done)
        return;
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (!result) {
        m_part.close();
        QFile::remove(partPath());
    }
    emit finished(result);
}

QString stagedPath(const QString &destination) { return destination + QStringLiteral(".download"); }

Result<void> moveStagedIntoPlace(const QStringList &destinations)
{
    for (const QString &destination : destinations) {
        std::error_code error;
        std::filesystem::rename(stagedPath(destination).toStdString(), destination.toStdString(), error);
        if (error)
            return fileError(QString::fromStdString(error.message()));
    }
    return {};
}

void discardStaged(const QStringList &destinations)
{
    for (const QString &destination : destinations)
        QFile::remove(stagedPath(destination));
}

}  // namespace parlendo
