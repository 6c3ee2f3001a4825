#pragma once

#include "core/result.h"
#include "hub/modelhubclient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace parlendo {

// One file fetched from the hub to a destination path. The body goes to "<destination>.part"
// beside it and is renamed over the destination only once it is complete: redirects followed
// (at most ten, to http and https only), the final answer 2xx and no web page, a body that is
// not empty and as long as announced, with the size and SHA-256 the hub states (its listing,
// passed in the options, or the X-Linked-Size / X-Linked-Etag headers of its resolve answer), and
// the optional content check passed. The body is written as it arrives, and the reply holds about
// kReadBufferSize of it at most, however far the network outruns the disk. Any other end removes
// the part file and leaves an existing destination as it was. A bearer token goes to main-site
// addresses only, and is dropped for good once a redirect leads to another host.
//
// GUI thread (Qt's asynchronous network API). finished() is emitted exactly once, also for
// cancel(); nothing follows it.
class HubFileTransfer : public QObject {
    Q_OBJECT
public:
    // Looks at the complete part file before it is moved into place; an error refuses it.
    using ContentCheck = std::function<Result<void>(const QString &partPath)>;

    struct Options {
        QString bearerToken;  // empty: none
        ContentCheck check;
        qint64 expectedSize = -1;        // from the hub's listing; -1: unknown
        QByteArray expectedSha256 = {};  // lower-case hex, from the hub's listing; empty: unknown
    };

    static constexpr qint64 kReadBufferSize = 1 << 20;

    HubFileTransfer(QNetworkAccessManager &network, QUrl url, QString destination, Options options,
                    QObject *parent = nullptr);
    ~HubFileTransfer() override;

    void start();
    // Ends with a cancellation error; the part file goes.
    void cancel();

    QUrl url() const { return m_url; }
    QString destination() const { return m_destination; }
    QString partPath() const { return m_destination + QStringLiteral(".part"); }
    // The commit the hub's answer named (X-Repo-Commit), so later files can come from the same one;
    // empty when none.
    QString repoCommit() const { return m_repoCommit; }

signals:
    // Bytes of the final answer's body so far; total is -1 when the server gives no length.
    void progress(qint64 received, qint64 total);
    void finished(const parlendo::Result<void> &result);

private:
    void request(const QUrl &url);
    void onMetaData();
    void onReadyRead();
    void onReplyFinished();
    Result<void> complete(QNetworkReply *reply);
    void noteHubStatement(const QNetworkReply &reply);
    Result<void> checkLength() const;
    Result<void> checkDigest();
    void finish(Result<void> result);
    QString fileName() const;

    QNetworkAccessManager &m_network;
    const QUrl m_url;
    const QString m_destination;
    const Options m_options;
    QPointer<QNetworkReply> m_reply;
    QFile m_part;
    bool m_sendToken = true;
    bool m_bodyWanted = false;
    int m_redirects = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_linkedSize = -1;
    QByteArray m_linkedSha256;
    QString m_repoCommit;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    bool m_done = false;
    std::optional<Error> m_writeError;
};

// The files of one model fetched beside their final names and moved into place together once all
// have arrived, so a download that fails part-way never leaves new files beside old ones.
QString stagedPath(const QString &destination);
// Moves each staged file over its destination, in order; stops at the first failure.
Result<void> moveStagedIntoPlace(const QStringList &destinations);
// Removes whatever staged files are left.
void discardStaged(const QStringList &destinations);

}  // namespace parlendo
