/*
 * Runs an httplib server on a thread of its own and answers requests from a table of routes keyed
 * by path. The public serve functions fill in a Route and store it; answer() records a request,
 * copies its route out and lets the route's kind decide how the body is sent. One mutex guards the
 * routes and recorded requests, another the stop flag and released paths that waiting bodies
 * watch. The constructor starts the server, and the destructor wakes those waits before it joins
 * the thread.
 */
#include "loopbackhttpserver.h"

#include <QHash>
#include <QSet>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace parlendo::test {

namespace {

// Fixed is sent whole, Slow in delayed pieces, Held up to an offset until released, Truncated
// shorter than announced, Chunked in chunked coding, UntilClose with its end marked by the close
// alone.
enum class BodyKind { Fixed, Slow, Held, Truncated, Chunked, UntilClose };

struct Route {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    LoopbackHttpServer::Headers headers;
    BodyKind kind = BodyKind::Fixed;
    // When set, the route's status is not used.
    bool acceptsRanges = false;
    // chunkSize and delay are read for Slow bodies only, announcedLength for Truncated and
    // heldFrom for Held ones.
    qsizetype chunkSize = 0;
    std::chrono::milliseconds delay{0};
    qint64 announcedLength = 0;
    qsizetype heldFrom = 0;
};

// httplib adds the peer's addresses to the request headers; they were never sent.
bool isAddedByHttplib(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Both conversions pass the size along, so zero bytes inside a body survive.
QByteArray toBytes(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string toStd(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

}  // namespace

// Of several headers with that name the first stored one is returned; an absent header and an
// empty one both give an empty array.
QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

struct LoopbackHttpServer::Private {
    httplib::Server server;
    std::thread thread;
    // Lets start() give up at once when the accept loop ends early, instead of polling until its
    // deadline.
    std::atomic<bool> listenReturned = false;
    // Stays or becomes -1 when the start fails, which isListening() relies on.
    int port = -1;

    // Handlers run on httplib's threads while the test changes routes and reads requests, so both
    // are touched only under this mutex.
    mutable std::mutex mutex;
    QHash<QString, Route> routes;
    QList<Request> requests;

    // Lets slow and held bodies stop waiting when the server goes down, and held bodies go on
    // once their path is released.
    std::mutex stopMutex;
    std::condition_variable stopCondition;
    bool stopping = false;
    // Guarded by stopMutex, not by mutex. A path stays in here until serveHeldBody() sets it up
    // again.
    QSet<QString> releasedPaths;

    void setRoute(const QString &path, const Route &route);
    void record(const httplib::Request &req);
    void answer(const httplib::Request &req, httplib::Response &res);
    void answerSlow(const Route &route, httplib::Response &res);
    void answerHeld(const QString &path, const Route &route, httplib::Response &res);
    static void answerTruncated(const Route &route, httplib::Response &res);
    static void answerChunked(const Route &route, httplib::Response &res);
    static void answerUntilClose(const Route &route, httplib::Response &res);
    // False when the server is stopping.
    bool waitUnlessStopping(std::chrono::milliseconds delay);
    // False when the server is stopping before the path is released.
    bool waitForRelease(const QString &path);
    void start();
    void stop();
};

void LoopbackHttpServer::Private::setRoute(const QString &path, const Route &route)
{
    // Replaces an earlier route of the same path; a request already being answered goes on with
    // its own copy.
    std::lock_guard lock(mutex);
    routes.insert(path, route);
}

void LoopbackHttpServer::Private::record(const httplib::Request &req)
{
    Request request;
    request.method = toBytes(req.method);
    // The path comes decoded and without the query; target keeps the request's target as it was
    // sent.
    request.path = QString::fromStdString(req.path);
    request.target = toBytes(req.target);
    request.body = toBytes(req.body);
    for (const auto &[name, value] : req.headers) {
        if (!isAddedByHttplib(name))
            request.headers.append({toBytes(name), toBytes(value)});
    }
    std::lock_guard lock(mutex);
    requests.append(std::move(request));
}

void LoopbackHttpServer::Private::answer(const httplib::Request &req, httplib::Response &res)
{
    // Comes first, so that requests to unknown paths are listed too and the headers are stored
    // before any is erased below.
    record(req);
    // A copy, so the lock is free again before the body is made and the route may be replaced or
    // removed meanwhile.
    std::optional<Route> route;
    {
        std::lock_guard lock(mutex);
        const auto it = routes.constFind(QString::fromStdString(req.path));
        if (it != routes.constEnd())
            route = *it;
    }
    // httplib would otherwise slice any body by the request's Range and gzip text bodies for clients
    // that accept it; tests must see the bytes they set up. The request object is httplib's own
    // mutable one, handed to handlers as const.
    auto &mutableRequest = const_cast<httplib::Request &>(req);
    mutableRequest.headers.erase("Accept-Encoding");
    if (!route || !route->acceptsRanges)
        mutableRequest.ranges.clear();

    if (!route) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    // Left unset on a range route, httplib answers 200 or 206 (and 416) from the Range header.
    if (!route->acceptsRanges)
        res.status = route->status;
    switch (route->kind) {
    case BodyKind::Fixed:
        // An empty body sets no content at all, and the route's content type is then not used.
        if (!route->body.isEmpty())
            res.set_content(toStd(route->body), toStd(route->contentType));
        break;
    case BodyKind::Slow:
        answerSlow(*route, res);
        break;
    case BodyKind::Held:
        answerHeld(QString::fromStdString(req.path), *route, res);
        break;
    case BodyKind::Truncated:
        answerTruncated(*route, res);
        break;
    case BodyKind::Chunked:
        answerChunked(*route, res);
        break;
    case BodyKind::UntilClose:
        answerUntilClose(*route, res);
        break;
    }
    // Two passes: a route's header replaces one set with the content, such as Content-Type, while
    // a name the route lists twice, such as Set-Cookie, keeps both values. In a single pass the
    // second would erase the first.
    for (const auto &header : std::as_const(route->headers))
        res.headers.erase(toStd(header.first));
    for (const auto &[name, value] : std::as_const(route->headers))
        res.headers.emplace(toStd(name), toStd(value));
}

void LoopbackHttpServer::Private::answerSlow(const Route &route, httplib::Response &res)
{
    if (route.body.isEmpty())
        return;  // httplib would poll a provider of zero bytes for ever
    // httplib calls the provider after this function has returned and answer()'s route is gone, so
    // the body is captured by value.
    const QByteArray body = route.body;
    // Zero or less counts as 1; a provider that writes nothing would never advance.
    const size_t chunkSize = size_t(std::max<qsizetype>(route.chunkSize, 1));
    const auto delay = route.delay;
    res.set_content_provider(size_t(body.size()), toStd(route.contentType),
                             [this, body, chunkSize, delay](size_t offset, size_t length, httplib::DataSink &sink) {
                                 // httplib calls again with the offset reached so far. The first
                                 // piece goes out at once, later ones after the delay: 10 bytes
                                 // with a chunk size of 4 go as 4, 4 and 2, with two delays.
                                 if (offset > 0 && !waitUnlessStopping(delay))
                                     return false;
                                 return sink.write(body.constData() + offset, std::min(length, chunkSize));
                             });
}

void LoopbackHttpServer::Private::answerHeld(const QString &path, const Route &route, httplib::Response &res)
{
    if (route.body.isEmpty())
        return;  // httplib would poll a provider of zero bytes for ever
    const QByteArray body = route.body;
    // At least one byte goes out before the hold. For a 10-byte body, 0 becomes 1, and 25 becomes
    // 10, which holds nothing back. The check for an empty body above also keeps the upper bound
    // from falling below the lower.
    const size_t heldFrom = size_t(std::clamp<qsizetype>(route.heldFrom, 1, body.size()));
    res.set_content_provider(size_t(body.size()), toStd(route.contentType),
                             [this, path, body, heldFrom](size_t offset, size_t length, httplib::DataSink &sink) {
                                 // Stops exactly at the hold: of 10 bytes held from 4, this call
                                 // sends 4, and the next one starts at offset 4, waits and sends
                                 // the other 6.
                                 if (offset < heldFrom)
                                     return sink.write(body.constData() + offset, std::min(length, heldFrom - offset));
                                 if (!waitForRelease(path))
                                     return false;
                                 return sink.write(body.constData() + offset, length);
                             });
}

void LoopbackHttpServer::Private::answerTruncated(const Route &route, httplib::Response &res)
{
    const QByteArray body = route.body;
    // The announced length is larger than the body, which serveTruncatedBody() ensures, so httplib
    // asks for more once the body is out. With 3 bytes and 10 announced, the call at offset 3 is
    // the one that fails.
    res.set_content_provider(size_t(route.announcedLength), toStd(route.contentType),
                             [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                 if (offset >= size_t(body.size()))
                                     return false;  // httplib closes the connection mid-body
                                 const size_t n = std::min(length, size_t(body.size()) - offset);
                                 return sink.write(body.constData() + offset, n);
                             });
}

void LoopbackHttpServer::Private::answerChunked(const Route &route, httplib::Response &res)
{
    const QByteArray body = route.body;
    res.set_chunked_content_provider(toStd(route.contentType), [body](size_t offset, httplib::DataSink &sink) {
        // The body goes out as one chunk and done() adds the closing empty one; for an empty body
        // that is all there is.
        if (offset < size_t(body.size()) && !sink.write(body.constData() + offset, size_t(body.size()) - offset))
            return false;
        sink.done();
        return true;
    });
}

void LoopbackHttpServer::Private::answerUntilClose(const Route &route, httplib::Response &res)
{
    const QByteArray body = route.body;
    // A provider without a length makes httplib send neither Content-Length nor chunks and close.
    res.set_content_provider(toStd(route.contentType), [body](size_t offset, httplib::DataSink &sink) {
        if (offset < size_t(body.size()) && !sink.write(body.constData() + offset, size_t(body.size()) - offset))
            return false;
        // With no length to reach, only done() tells httplib that the body is complete; without it
        // the provider would be called again.
        sink.done();
        return true;
    });
}

bool LoopbackHttpServer::Private::waitUnlessStopping(std::chrono::milliseconds delay)
{
    std::unique_lock lock(stopMutex);
    // wait_for() gives the value of the flag: false after the full delay, true as soon as the
    // server is stopping, even if it was before the wait began.
    return !stopCondition.wait_for(lock, delay, [this] { return stopping; });
}

bool LoopbackHttpServer::Private::waitForRelease(const QString &path)
{
    std::unique_lock lock(stopMutex);
    // There is no time limit: the request keeps its httplib thread until releaseHeldBody() or
    // stop() wakes it. Stopping wins when both hold.
    stopCondition.wait(lock, [&] { return stopping || releasedPaths.contains(path); });
    return !stopping;
}

void LoopbackHttpServer::Private::start()
{
    // Each connection carries one request and is then closed, so a client that keeps connections
    // open does not tie up httplib's threads.
    server.set_keep_alive_max_count(1);
    server.set_keep_alive_timeout(1);
    // Registered for every path, so that answer() sees unknown ones too and routes can change
    // while the server runs. It does not look at the method: a route answers GET and POST alike.
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) { answer(req, res); };
    server.Get(".*", handler);  // HEAD too
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);

    // The system picks a free port, so servers running side by side do not collide. Binding before
    // the thread starts makes the number known here.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return;
    thread = std::thread([this] {
        server.listen_after_bind();
        listenReturned = true;
    });
    // stop() is a no-op until the accept loop runs, so a server stopped earlier would never return.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && !listenReturned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread may exist even so; stop() joins it.
    if (!server.is_running())
        port = -1;
}

void LoopbackHttpServer::Private::stop()
{
    {
        // Changed under the lock, as a body that has just checked the flag but is not yet asleep
        // would otherwise miss the notification.
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    // Must come before the join: the accept loop ends only after httplib's worker threads have,
    // and a held body would keep one of them waiting.
    stopCondition.notify_all();
    server.stop();
    // There is no thread to join when binding failed.
    if (thread.joinable())
        thread.join();
}

LoopbackHttpServer::LoopbackHttpServer() : d(std::make_unique<Private>()) { d->start(); }

LoopbackHttpServer::~LoopbackHttpServer() { d->stop(); }

bool LoopbackHttpServer::isListening() const { return d->port > 0; }

quint16 LoopbackHttpServer::port() const { return isListening() ? quint16(d->port) : 0; }

QUrl LoopbackHttpServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

// Joined as text and then parsed, so the argument has to begin with a slash, or it would run into
// the port, and its question mark starts the query.
QUrl LoopbackHttpServer::url(const QString &pathAndQuery) const { return QUrl(baseUrl().toString() + pathAndQuery); }

void LoopbackHttpServer::serveBytes(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.contentType = contentType;
    // Lets a client resume a download: for a 10-byte body, a request for bytes=4- gets status 206
    // and the last 6 bytes.
    route.acceptsRanges = true;
    d->setRoute(path, route);
}

void LoopbackHttpServer::serveStatus(const QString &path, int status, const QByteArray &body, const Headers &headers,
                                     const QByteArray &contentType)
{
    Route route;
    // Sent as given even to a request with a Range header, since acceptsRanges stays false here.
    route.status = status;
    route.body = body;
    route.headers = headers;
    route.contentType = contentType;
    d->setRoute(path, route);
}

void LoopbackHttpServer::serveRedirect(const QString &path, const QByteArray &location, int status)
{
    serveStatus(path, status, {}, {{"Location", location}});
}

void LoopbackHttpServer::serveSlowBody(const QString &path, const QByteArray &body, qsizetype chunkSize,
                                       std::chrono::milliseconds delay, const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.contentType = contentType;
    route.kind = BodyKind::Slow;
    route.chunkSize = chunkSize;
    route.delay = delay;
    d->setRoute(path, route);
}

void LoopbackHttpServer::serveHeldBody(const QString &path, const QByteArray &body, qsizetype heldFrom,
                                       const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.contentType = contentType;
    route.kind = BodyKind::Held;
    route.heldFrom = heldFrom;
    {
        // Forgets an earlier release, or a path used again would not hold. Done before the route
        // is stored, so a request that finds the new route cannot meet the old release. The two
        // locks are taken one after the other, never nested.
        std::lock_guard lock(d->stopMutex);
        d->releasedPaths.remove(path);
    }
    d->setRoute(path, route);
}

void LoopbackHttpServer::releaseHeldBody(const QString &path)
{
    {
        std::lock_guard lock(d->stopMutex);
        // Remembered, not just signalled: a release that comes before the body has reached its
        // hold still counts.
        d->releasedPaths.insert(path);
    }
    d->stopCondition.notify_all();
}

void LoopbackHttpServer::serveTruncatedBody(const QString &path, const QByteArray &body, qint64 announcedLength,
                                            const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.contentType = contentType;
    route.kind = BodyKind::Truncated;
    // At least one byte more than there is, or nothing would be missing: 5 bytes announced as 3
    // are announced as 6.
    route.announcedLength = std::max(announcedLength, qint64(body.size()) + 1);
    d->setRoute(path, route);
}

void LoopbackHttpServer::serveWithoutLength(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.contentType = contentType;
    route.kind = BodyKind::Chunked;
    d->setRoute(path, route);
}

void LoopbackHttpServer::serveUntilClose(const QString &path, const QByteArray &body, const Headers &headers,
                                         const QByteArray &contentType)
{
    Route route;
    route.body = body;
    route.headers = headers;
    route.contentType = contentType;
    route.kind = BodyKind::UntilClose;
    d->setRoute(path, route);
}

// Later requests for the path get a 404; its recorded requests stay.
void LoopbackHttpServer::removeRoute(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->routes.remove(path);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // A copy: requests that arrive later do not show up in it.
    return d->requests;
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests(const QString &path) const
{
    QList<Request> matching;
    // Goes over the copy, so the lock is not held while comparing. Queries play no part: a request
    // for /a?x=1 is found under /a.
    for (const Request &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// Drops only what was recorded; routes and releases stay, so a test can count afresh midway.
void LoopbackHttpServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

}  // namespace parlendo::test
