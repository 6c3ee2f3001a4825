#pragma once

#include "core/result.h"
#include "hub/modelhubclient.h"

#include <QHash>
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
// - Every listed name must be a safe relative path (isSafeRelativePath), else the listing is
//   refused before anything is written; subfolders are made inside the model folder.
// - A file already in the folder is complete (files land by rename only), so it is skipped: an
//   interrupted download resumes where it stopped.
// - The marker file, when listed, is fetched last, so a folder that counts as present by it is
//   complete.
// - Every address is built with the host chosen at that moment (rewriteHubURL).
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

    // Whether `repoId` is "namespace/name" of letters, digits, ".", "_" and "-" (no "..").
    static bool isValidRepoId(const QString &repoId);
    // The kept names of a file-list answer in fetch order, or the reason it is unreadable. Where an
    // entry gives its size ("size", or "lfs" "size"), `sizes` receives it.
    static Result<QStringList> parseListing(const QByteArray &body, const std::function<bool(const QString &)> &keep,
                                            const QString &markerFile, QHash<QString, qint64> *sizes = nullptr);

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

    QNetworkAccessManager &m_network;
    const Request m_request;
    QPointer<QNetworkReply> m_listReply;
    QPointer<HubFileTransfer> m_transfer;
    QStringList m_names;
    QHash<QString, qint64> m_sizes;
    int m_index = 0;
    bool m_done = false;
};

}  // namespace parlendo
