#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace parlendo::test {

// A real HTTP/1.1 server on 127.0.0.1 (a free port), answering from its own threads with what a test
// set up for each path. Every request is recorded before it is answered, so once a client has seen
// the answer, requests() holds the request.
//
// Routes match the decoded path without the query; an unknown path answers 404. Setting a path
// again replaces its route, also while the server runs. Every answer closes its connection, so the
// destructor never waits on an idle keep-alive client. Bodies are sent as given: the server never
// compresses, whatever the client accepts. HEAD gets a route's status and headers without the body.
// All methods are thread-safe. The destructor stops the server, cuts short slow and held bodies and joins
// its threads.
class LoopbackHttpServer {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path;       // decoded, without the query
        QByteArray target;  // as sent on the request line: path and query, still encoded
        Headers headers;    // as sent, ordered by name
        QByteArray body;

        // First value of a header, whatever the case of its name; empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    // False when no port could be bound; the test should fail then.
    bool isListening() const;
    quint16 port() const;
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    // baseUrl() with pathAndQuery ("/a/b?c=d") appended.
    QUrl url(const QString &pathAndQuery) const;

    // 200 with body; honours a single Range header with 206 and Content-Range (416 past the end),
    // as the file servers behind model hubs do.
    void serveBytes(const QString &path, const QByteArray &body,
                    const QByteArray &contentType = "application/octet-stream");
    // status with optional body and extra headers (Range is ignored).
    void serveStatus(const QString &path, int status, const QByteArray &body = {}, const Headers &headers = {},
                     const QByteArray &contentType = "text/plain");
    // status (302 unless given) with Location: location, which may be relative or absolute.
    void serveRedirect(const QString &path, const QByteArray &location, int status = 302);
    // 200 with the full Content-Length, the body sent chunkSize bytes at a time with delay between
    // chunks.
    void serveSlowBody(const QString &path, const QByteArray &body, qsizetype chunkSize,
                       std::chrono::milliseconds delay, const QByteArray &contentType = "application/octet-stream");
    // 200 with the full Content-Length, sending the body's first heldFrom bytes at once and the rest
    // only after releaseHeldBody(path): a test sees the first part arrive on its own before the rest.
    void serveHeldBody(const QString &path, const QByteArray &body, qsizetype heldFrom,
                       const QByteArray &contentType = "application/octet-stream");
    // Sends the rest of the path's held body, to clients waiting now and to those that come later.
    void releaseHeldBody(const QString &path);
    // 200 announcing announcedLength bytes, sending body, then closing the connection: a download
    // cut off mid-way. announcedLength is at least one byte more than body holds.
    void serveTruncatedBody(const QString &path, const QByteArray &body, qint64 announcedLength,
                            const QByteArray &contentType = "application/octet-stream");
    // 200 with the body sent in chunked encoding, so no length is known beforehand (an empty body
    // too).
    void serveWithoutLength(const QString &path, const QByteArray &body,
                            const QByteArray &contentType = "application/octet-stream");
    // 200 with neither a length nor chunked encoding: the body ends where the connection closes,
    // so a body cut short looks complete to the client.
    void serveUntilClose(const QString &path, const QByteArray &body, const Headers &headers = {},
                         const QByteArray &contentType = "application/octet-stream");
    // The path answers 404 again.
    void removeRoute(const QString &path);

    QList<Request> requests() const;
    // Requests for one path, in arrival order.
    QList<Request> requests(const QString &path) const;
    void clearRequests();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace parlendo::test
