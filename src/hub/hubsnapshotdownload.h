#pragma once

#include "core/result.h"
#include "hub/modelhubclient.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace parlendo {

class HubFileTransfer;

// The files of one hub repository fetched into a model folder: the repository's file list from
// the hub API, the names `keep` accepts, then one file after another through HubFileTransfer.
//
// - Every listed name must be a safe relative path (isSafeRelativePath) listed once, and the kept
//   names must fit in one folder together (no "x" beside "x.part", which is x's partial download,
//   and no file "a" beside "a/b"), else the listing is refused before anything is written;
//   subfolders are made inside the model folder.
// - The whole snapshot comes from one revision: the commit the listing names (else "main"). A file
//   already in the folder is complete (files land by rename only) and is skipped, so an interrupted
//   download resumes where it stopped, unless the hub states what the file should be (size,
//   SHA-256 or blob id) and the folder's record of what it fetched (kRecordFile) does not match:
//   then the file is fetched again, so a re-run never mixes two revisions of a model. The record
//   names every file a download stored; once every listed file is in place, those the listing no
//   longer names are removed before success is reported.
// - The marker file, when listed, is fetched last, so a folder that counts as present by it is
//   complete.
// - Every address is built with the host chosen at that moment (rewriteHubURL), each segment of
//   the listed name percent-encoded: the file fetched is the file listed, whatever it is called.
//
// GUI thread. finished() is emitted exactly once; cancel() stops the file under way and starts
// no further one.
class HubSnapshotDownload : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString repoId;  // "namespace/name"
        QString folder;
        std::function<bool(const QString &name)> keep;
        QString markerFile;   // empty: none
        QString bearerToken;  // empty: none
        // What the model's own presence check needs (paths in the folder). The download succeeds
        // only when every one is there afterwards; one neither listed nor present fails it at once.
        QStringList requiredFiles;
    };

    HubSnapshotDownload(QNetworkAccessManager &network, Request request, QObject *parent = nullptr);
    ~HubSnapshotDownload() override;

    void start();
    void cancel();

    // Error codes of the listing step beside HubError's.
    static inline const QString kInvalidJson = QStringLiteral("hub.json");
    // In the model folder: the revision and, per file fetched, what the hub stated for the copy
    // (empty where it stated nothing).
    static inline const QString kRecordFile = QStringLiteral(".parlendo-snapshot.json");

    // What a listing states of one file; empty or -1 where it states nothing.
    struct ListedFile {
        qint64 size = -1;
        QByteArray sha256;  // lower-case hex, large files only
        QString blobId;
        // What tells two versions of the file apart: the SHA-256, else the blob id.
        QString identity() const { return sha256.isEmpty() ? blobId : QString::fromLatin1(sha256); }
    };

    // Whether `repoId` is "namespace/name" of letters, digits, ".", "_" and "-" (no "..").
    static bool isValidRepoId(const QString &repoId);
    // The kept names of a file-list answer in fetch order, or the reason it is unreadable. `files`
    // receives what the listing states of each kept name, `revision` the commit it names (empty
    // when none).
    static Result<QStringList> parseListing(const QByteArray &body, const std::function<bool(const QString &)> &keep,
                                            const QString &markerFile, QHash<QString, ListedFile> *files = nullptr,
                                            QString *revision = nullptr);

signals:
    void listed(const QStringList &names);
    // index counts every kept name, skipped ones included; count is their number.
    void fileStarted(const QString &name, int index, int count);
    void fileProgress(qint64 received, qint64 total);
    void fileStored(const QString &name, int index, int count);
    void finished(const parlendo::Result<void> &result);

private:
    void onListFinished();
    void next();
    void finish(Result<void> result);
    // The required files that are not in the folder, leaving out those in `coming`.
    QStringList missingFiles(const QStringList &coming = {}) const;
    Error missingError(const QStringList &missing) const;
    bool isFetched(const QString &name) const;
    void record(const QString &name);
    // Removes the files an earlier download fetched that the listing no longer names.
    Result<void> removeUnlisted();
    void writeRecord();

    QNetworkAccessManager &m_network;
    const Request m_request;
    QPointer<QNetworkReply> m_listReply;
    QPointer<HubFileTransfer> m_transfer;
    QStringList m_names;
    QHash<QString, ListedFile> m_files;
    QString m_revision;
    QJsonObject m_record;
    int m_index = 0;
    bool m_done = false;
};

}  // namespace parlendo
