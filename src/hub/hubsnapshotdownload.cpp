/*
 * Downloads the wanted files of one hub repository into a folder, one at a time. start() asks for
 * the listing, onListFinished() turns it into the names to fetch, and next() skips what is already
 * there, starts one transfer and is called again when that one succeeds. A JSON record in the
 * folder remembers which version of each file was stored, which lets a later run resume or update
 * and remove files the listing has dropped. Every ending, good or bad, goes through finish(),
 * which reports once.
 */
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
#include <QSaveFile>
#include <QSet>

namespace parlendo {

namespace {

Error listingError(const QString &detail)
{
    return Error::make(HubError::kListing, detail, QStringLiteral("无法解析 HuggingFace 文件列表"));
}

// The byte size a listing entry gives, directly or for its large-file storage; -1 when none.
qint64 listedSize(const QJsonObject &entry)
{
    // JSON numbers are doubles. Up to 9e15, just under 2^53, they hold whole numbers exactly, so
    // the conversion loses nothing; a larger or negative size counts as unknown. The nested size
    // is used only when the direct one is not a number.
    const QJsonValue size = entry.value(QLatin1String("size"));
    const QJsonValue lfsSize = entry.value(QLatin1String("lfs")).toObject().value(QLatin1String("size"));
    const QJsonValue given = size.isDouble() ? size : lfsSize;
    if (!given.isDouble() || given.toDouble() < 0 || given.toDouble() > 9e15)
        return -1;
    return qint64(given.toDouble());
}

// Hex digits of exactly `length`, lower-cased; empty otherwise.
QString hexOf(const QJsonValue &value, int length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    // A missing or non-string value reads as an empty text and so fails the length test.
    const QString text = value.toString();
    return text.size() == length && hex.match(text).hasMatch() ? text.toLower() : QString();
}

HubSnapshotDownload::ListedFile listedFile(const QJsonObject &entry)
{
    HubSnapshotDownload::ListedFile file;
    file.size = listedSize(entry);
    file.sha256 = hexOf(entry.value(QLatin1String("lfs")).toObject().value(QLatin1String("sha256")), 64).toLatin1();
    file.blobId = hexOf(entry.value(QLatin1String("blobId")), 40);
    return file;
}

// The listed path as it goes into an address: each segment percent-encoded, so "%", "#", "?" and
// spaces name the file itself ("p%41" must not fetch "pA", nor "a?b" the file "a").
QString encodedPath(const QString &path)
{
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

// A kept name that cannot be stored beside the others as given: one that is another's partial
// download ("x" and "x.part"), or a file where another needs a folder ("a" and "a/b"). Empty when none.
QString storageClash(const QStringList &names)
{
    const QSet<QString> kept(names.cbegin(), names.cend());
    for (const QString &name : names) {
        // HubFileTransfer writes "x" to "x.part" first, which would overwrite a listed file of
        // that name.
        if (kept.contains(name + QStringLiteral(".part")))
            return name + QStringLiteral(".part");
        // Tries every parent folder of the name: for "a/b/c" it looks up "a", then "a/b".
        for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash > 0;
             slash = name.indexOf(QLatin1Char('/'), slash + 1)) {
            if (kept.contains(name.left(slash)))
                return name.left(slash);
        }
    }
    return {};
}

// A missing, unreadable or malformed record gives an empty object. Files with a stated identity
// then no longer match and are fetched again.
QJsonObject readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

HubSnapshotDownload::HubSnapshotDownload(QNetworkAccessManager &network, Request request, QObject *parent)
    : QObject(parent),
      m_network(network),
      m_request(std::move(request))
{}

HubSnapshotDownload::~HubSnapshotDownload()
{
    // Disconnected first because abort() emits finished(), which must not reach an object being
    // destroyed. A running transfer is a child object and goes with this one, removing its own
    // part file.
    if (m_listReply) {
        m_listReply->disconnect(this);
        m_listReply->abort();
        m_listReply->deleteLater();
    }
}

bool HubSnapshotDownload::isValidRepoId(const QString &repoId)
{
    // Exactly one slash, with a letter or digit at the start of both halves: "org/model-1.0"
    // passes, "model" and "org/.x" do not. The pattern alone would let "org/a..b" through, hence
    // the second test. The id goes into addresses unencoded, so nothing else may pass.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return pattern.match(repoId).hasMatch() && !repoId.contains(QLatin1String(".."));
}

Result<QStringList> HubSnapshotDownload::parseListing(const QByteArray &body,
                                                      const std::function<bool(const QString &)> &keep,
                                                      const QString &markerFile, QHash<QString, ListedFile> *files,
                                                      QString *revision)
{
    // The outputs `files` and `revision` are filled along the way, so after an error they may hold
    // part of the listing.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::make(kInvalidJson, parseError.errorString(),
                           QStringLiteral("文件列表不是有效的 JSON：") + parseError.errorString());
    if (!document.isObject() || !document.object().value(QLatin1String("siblings")).isArray())
        return listingError(QStringLiteral("no siblings array"));
    if (revision)
        *revision = hexOf(document.object().value(QLatin1String("sha")), 40);
    QStringList names;
    QSet<QString> listed;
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
        // Two entries of one name cannot both be the file; which one the hub means is unknown.
        if (listed.contains(path))
            return listingError(QStringLiteral("%1 is listed twice").arg(path));
        // Noted before the filter runs, so an unsafe or repeated name refuses the whole listing
        // even if `keep` would have dropped it.
        listed.insert(path);
        // The record's name is reserved: a hub file stored under it would be overwritten by
        // writeRecord().
        if ((keep && !keep(path)) || path == kRecordFile)
            continue;
        if (files)
            files->insert(path, listedFile(entry.toObject()));
        if (!markerFile.isEmpty() && path == markerFile)
            hasMarker = true;
        else
            names.append(path);
    }
    // The marker goes last whatever its place in the listing, so next() reaches it only when all
    // other names are in the folder. Listed as marker, a, b, the result is a, b, marker.
    if (hasMarker)
        names.append(markerFile);
    if (const QString clash = storageClash(names); !clash.isEmpty())
        return Error::make(HubError::kInvalidPath, clash, QStringLiteral("文件列表含有无法保存的文件名：") + clash);
    return names;
}

void HubSnapshotDownload::start()
{
    // This failure is reported from inside start(), so receivers must be connected before the
    // call.
    if (!isValidRepoId(m_request.repoId)) {
        finish(Error::make(HubError::kInvalidPath, m_request.repoId,
                           QStringLiteral("Invalid repository ID: ") + m_request.repoId));
        return;
    }
    // blobs=true: the hub then states each file's size and, for large files, its SHA-256.
    const QUrl url(rewriteHubURL(hubMainSiteBaseURL() + QStringLiteral("/api/models/") + m_request.repoId
                                 + QStringLiteral("?blobs=true")));
    QNetworkRequest request(url);
    // The listing carries the token when there is one, so it may only follow same-site redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Tests the address after rewriting, since that is where the request really goes; the token is
    // left out for any other host.
    if (!m_request.bearerToken.isEmpty() && isMainSiteURL(url))
        request.setRawHeader("Authorization", "Bearer " + m_request.bearerToken.toUtf8());
    m_listReply = m_network.get(request);
    connect(m_listReply, &QNetworkReply::finished, this, &HubSnapshotDownload::onListFinished);
}

void HubSnapshotDownload::onListFinished()
{
    QNetworkReply *reply = m_listReply;
    // Deletion waits for the event loop, so the reply can still be read below. With the member
    // cleared, finish() will not abort it again.
    reply->deleteLater();
    m_listReply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked before error(), because Qt reports an answer such as 404 as a network error too and
    // the status would be lost.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        finish(hubHttpError(status.toInt(), m_request.repoId));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        finish(Error::make(HubError::kNetwork, reply->errorString(), reply->errorString()));
        return;
    }
    Result<QStringList> names =
        parseListing(reply->readAll(), m_request.keep, m_request.markerFile, &m_files, &m_revision);
    if (!names) {
        finish(names.error());
        return;
    }
    // Fetching gigabytes of a model that cannot be complete helps nobody.
    if (const QStringList missing = missingFiles(names.value()); !missing.isEmpty()) {
        // A required file passes this first check if it is listed or already in the folder.
        finish(missingError(missing));
        return;
    }
    if (!QDir().mkpath(m_request.folder)) {
        finish(Error::make(HubError::kFile, m_request.folder, QStringLiteral("无法创建模型目录：") + m_request.folder));
        return;
    }
    m_names = std::move(names).value();
    // Without a commit hash in the listing, files are taken from the branch. With one, they all
    // come from that commit even if the branch moves during the download.
    if (m_revision.isEmpty())
        m_revision = QStringLiteral("main");
    // Must be loaded before next(), which compares the files on disk with it.
    m_record = readRecord(QDir(m_request.folder).filePath(kRecordFile));
    emit listed(m_names);
    next();
}

// Starts at most one transfer per call and keeps its place in m_index. With three names of which
// the first two are fetched, m_index moves to 2 and the third starts, announced as index 2 of 3.
void HubSnapshotDownload::next()
{
    const QDir folder(m_request.folder);
    while (m_index < m_names.size() && isFetched(m_names[m_index]))
        ++m_index;
    if (m_index >= m_names.size()) {
        // Old files go only after every listed one is in place, so a download that fails or is
        // cancelled earlier has removed none of them.
        if (Result<void> removed = removeUnlisted(); !removed) {
            finish(removed);
            return;
        }
        // Checked again on disk: a required file that was present but no longer listed passed the
        // first check and may just have been removed.
        const QStringList missing = missingFiles();
        finish(missing.isEmpty() ? Result<void>() : Result<void>(missingError(missing)));
        return;
    }
    const QString name = m_names[m_index];
    const QUrl url(rewriteHubURL(hubMainSiteBaseURL() + QLatin1Char('/') + m_request.repoId
                                 + QStringLiteral("/resolve/") + m_revision + QLatin1Char('/') + encodedPath(name)));
    const ListedFile listed = m_files.value(name);
    // An unknown size (-1) or empty SHA-256 is passed on as it is, and the transfer skips that
    // comparison. The empty braces mean no content check.
    m_transfer = new HubFileTransfer(m_network, url, folder.filePath(name),
                                     {m_request.bearerToken, {}, listed.size, listed.sha256}, this);
    connect(m_transfer, &HubFileTransfer::progress, this, &HubSnapshotDownload::fileProgress);
    connect(m_transfer, &HubFileTransfer::finished, this, [this, name](const Result<void> &result) {
        // Deferred because this runs inside the transfer's own signal. Clearing the member keeps
        // finish() from cancelling a transfer that has already ended.
        m_transfer->deleteLater();
        m_transfer = nullptr;
        if (!result) {
            finish(result);
            return;
        }
        // Written after each file rather than at the end, so an interrupted download can skip the
        // files it already stored.
        record(name);
        emit fileStored(name, m_index, int(m_names.size()));
        ++m_index;
        // A receiver of fileStored() may have cancelled, and then no further transfer may start.
        if (!m_done)
            next();
    });
    emit fileStarted(name, m_index, int(m_names.size()));
    // A receiver of fileStarted() may have cancelled, in which case finish() has already cleared
    // the member.
    if (m_transfer)
        m_transfer->start();
}

// A file in the folder counts as fetched when the hub states nothing of it (as before records were
// kept), or when it has the stated size and the record says it is the stated version.
bool HubSnapshotDownload::isFetched(const QString &name) const
{
    const QFileInfo file(QDir(m_request.folder).filePath(name));
    if (!file.exists())
        return false;
    const ListedFile listed = m_files.value(name);
    if (listed.size >= 0 && file.size() != listed.size)
        return false;
    const QString identity = listed.identity();
    // Catches a changed file of unchanged length: the size test passes, but the recorded identity
    // differs.
    return identity.isEmpty() || m_record.value(QLatin1String("files")).toObject().value(name).toString() == identity;
}

void HubSnapshotDownload::record(const QString &name)
{
    QJsonObject files = m_record.value(QLatin1String("files")).toObject();
    files.insert(name, m_files.value(name).identity());
    // `files` is a copy, so it has to be put back for the change to reach the record.
    m_record.insert(QLatin1String("files"), files);
    m_record.insert(QLatin1String("revision"), m_revision);
    writeRecord();
}

// Deletes files named in the record but not in the new listing; anything else in the folder was
// not stored by this download and stays. If a deletion fails, the record on disk is left as it
// was, and the next run drops the entries whose files are already gone.
Result<void> HubSnapshotDownload::removeUnlisted()
{
    const QDir folder(m_request.folder);
    QJsonObject files = m_record.value(QLatin1String("files")).toObject();
    const QStringList recorded = files.keys();
    bool changed = false;
    for (const QString &name : recorded) {
        if (m_names.contains(name))
            continue;
        // Recorded names were checked when they were listed; a damaged record must not reach outside.
        if (isSafeRelativePath(name)) {
            const QString path = folder.filePath(name);
            if (QFileInfo(path).isFile() && !QFile::remove(path))
                return Error::make(HubError::kFile, path, QStringLiteral("无法删除旧版本的文件：") + name);
            // Removes folders left empty, from the inside out: for "a/b/c.bin" it tries "a/b",
            // then "a", and stops at ".", the model folder itself. rmdir() refuses a folder with
            // content, which ends the walk.
            for (QString parent = QFileInfo(name).path(); parent != QLatin1String(".");
                 parent = QFileInfo(parent).path()) {
                if (!folder.rmdir(parent))
                    break;
            }
        }
        files.remove(name);
        changed = true;
    }
    if (changed) {
        m_record.insert(QLatin1String("files"), files);
        writeRecord();
    }
    return {};
}

void HubSnapshotDownload::writeRecord()
{
    // Without the record a file is only fetched again next time, and one a later revision drops
    // stays beside it: nothing the download could mend by failing.
    QSaveFile file(QDir(m_request.folder).filePath(kRecordFile));
    // QSaveFile replaces the old record only on commit(), so a failed write leaves the former one
    // readable.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(m_record).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

QStringList HubSnapshotDownload::missingFiles(const QStringList &coming) const
{
    const QDir folder(m_request.folder);
    QStringList missing;
    for (const QString &name : m_request.requiredFiles) {
        // `coming` names files still to be fetched; with none given, only what is on disk counts.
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
    // Set before anything else, so a call made while tearing down or from a receiver of finished()
    // returns at the test above.
    m_done = true;
    if (m_listReply) {
        m_listReply->disconnect(this);
        m_listReply->abort();
        m_listReply->deleteLater();
        m_listReply = nullptr;
    }
    if (m_transfer) {
        // Disconnected first, or the cancellation would come back through the handler in next().
        // cancel() then removes the part file.
        m_transfer->disconnect(this);
        m_transfer->cancel();
        m_transfer->deleteLater();
        m_transfer = nullptr;
    }
    // Emitted last, when no reply or transfer is held any more.
    emit finished(result);
}

}  // namespace parlendo
