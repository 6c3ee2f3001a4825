/*
 * Checks LoopbackHttpServer from the client's side: a test sets up answers for paths, sends real
 * HTTP requests over the loopback, and compares the replies, and in some tests the server's record
 * of requests, with what was set up. The fixture gives each test a fresh server and a Qt network
 * manager. Plain exchanges go through send(), which returns a finished reply. Tests about timing
 * start the request themselves, because they must look at the reply while its body is still
 * arriving.
 */
#include "loopbackhttpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <httplib.h>

#include <memory>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

constexpr int kReplyTimeoutMs = 10000;

// The bytes 0 to 255 in order: a null byte, line breaks and non-ASCII values show up any text
// handling on the way, and a byte's value is also its offset.
QByteArray everyByteValue()
{
    QByteArray bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

class LoopbackHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // server that does not listen.
        ASSERT_TRUE(m_server.isListening());
        // A proxy configured on the machine must not get between the client and the loopback.
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    // Runs the event loop until the reply has finished. The caller owns the reply and drops it
    // before the fixture's manager, which is its QObject parent, goes away.
    std::unique_ptr<QNetworkReply> send(QNetworkRequest request, const QByteArray &verb = "GET")
    {
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The spy counts only signals emitted after its creation, so a reply that is already
        // finished must be recognised by its state. A timeout is recorded as a failure, but the
        // reply is still returned.
        EXPECT_TRUE(reply->isFinished() || finished.wait(kReplyTimeoutMs)) << request.url().toString().toStdString();
        return reply;
    }
    std::unique_ptr<QNetworkReply> get(const QString &path) { return send(QNetworkRequest(m_server.url(path))); }

    static int status(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Declared before the manager, so the client side is destroyed first.
    LoopbackHttpServer m_server;
    QNetworkAccessManager m_network;
};

TEST_F(LoopbackHttpServerTest, ServesBytesAndRecordsTheRequest)
{
    m_server.serveBytes(QStringLiteral("/models/a b.bin"), everyByteValue(), "application/x-test");
    // The escaped space and the query tell path from target: the path is recorded decoded and
    // without the query, the target as it was sent.
    QNetworkRequest request(m_server.url(QStringLiteral("/models/a%20b.bin?download=true")));
    request.setRawHeader("Authorization", "Bearer secret");

    const auto reply = send(request);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(status(reply.get()), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), "application/x-test");
    EXPECT_EQ(reply->readAll(), everyByteValue());

    const QList<LoopbackHttpServer::Request> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, QStringLiteral("/models/a b.bin"));
    EXPECT_EQ(requests[0].target, "/models/a%20b.bin?download=true");
    // Sent as "Authorization" and looked up in lower case: header names are matched without regard
    // to case.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer secret");
    // The client sent no such header, so the record must not show one.
    EXPECT_TRUE(requests[0].header("REMOTE_ADDR").isEmpty());
}

TEST_F(LoopbackHttpServerTest, AnswersTheChosenStatusWithBodyAndHeaders)
{
    m_server.serveStatus(QStringLiteral("/gone"), 410, "gone for good");
    m_server.serveStatus(QStringLiteral("/busy"), 429, {}, {{"Retry-After", "7"}});
    struct Case {
        const char *path;
        int status;
        QByteArray body;
        QByteArray retryAfter;
    };
    // The last path was not set up and shows the server's default answer.
    const Case cases[] = {
        {"/gone", 410, "gone for good", {}},
        {"/busy", 429, {}, "7"},
        {"/never-set-up", 404, "not found", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto reply = get(QString::fromLatin1(c.path));
        // Qt reports 4xx answers as errors, yet the body and the headers stay readable.
        EXPECT_NE(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(status(reply.get()), c.status);
        EXPECT_EQ(reply->readAll(), c.body);
        EXPECT_EQ(reply->rawHeader("Retry-After"), c.retryAfter);
    }
}

// httplib's client rather than Qt's: Qt 6.4's sometimes sends a request that is answered with a
// redirect twice, which would blur what this test checks, the server's record of the chain.
TEST_F(LoopbackHttpServerTest, RedirectChainIsFollowedToTheFile)
{
    // The first redirect names a full URL and the second only a path, so both forms of Location
    // are covered.
    m_server.serveRedirect(QStringLiteral("/org/model/resolve/main/model.bin"),
                           m_server.url(QStringLiteral("/api/resolve-cache/model.bin")).toEncoded());
    m_server.serveRedirect(QStringLiteral("/api/resolve-cache/model.bin"), "/cdn/model.bin", 307);
    m_server.serveBytes(QStringLiteral("/cdn/model.bin"), "weights");

    httplib::Client client("127.0.0.1", m_server.port());
    // httplib does not follow redirects unless told to.
    client.set_follow_location(true);
    const httplib::Result result = client.Get("/org/model/resolve/main/model.bin");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "weights");

    QStringList paths;
    for (const LoopbackHttpServer::Request &request : m_server.requests())
        paths << request.path;
    // One entry for each hop, in order: a repeated or missing request would change the joined
    // string.
    EXPECT_EQ(paths.join(QLatin1Char(' ')).toStdString(),
              "/org/model/resolve/main/model.bin /api/resolve-cache/model.bin /cdn/model.bin");
}

TEST_F(LoopbackHttpServerTest, TruncatedBodyIsAnErrorForTheClient)
{
    // The answer announces 4000 bytes but has only 1000 to send.
    m_server.serveTruncatedBody(QStringLiteral("/cut.bin"), QByteArray(1000, 'x'), 4000);

    const auto reply = get(QStringLiteral("/cut.bin"));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 4000);
    // Only an upper bound, as how much of the partial body the client keeps is not the point here.
    EXPECT_LT(reply->readAll().size(), 4000);
}

TEST_F(LoopbackHttpServerTest, HeadAndRangeRequestsOnBytes)
{
    const QByteArray body = everyByteValue();
    m_server.serveBytes(QStringLiteral("/file.bin"), body);
    struct Case {
        const char *name;
        QByteArray verb;
        QByteArray range;
        int status;
        qint64 contentLength;
        QByteArray body;
    };
    // The body has 256 bytes, at offsets 0 to 255. HEAD announces all 256 but carries none; a
    // range from 200 leaves 256 - 200 = 56; a range from 256 starts just past the last byte and
    // gets 416.
    const Case cases[] = {
        {"head", "HEAD", {}, 200, 256, {}},
        {"resume", "GET", "bytes=200-", 206, 56, body.mid(200)},
        {"past the end", "GET", "bytes=256-", 416, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkRequest request(m_server.url(QStringLiteral("/file.bin")));
        if (!c.range.isEmpty())
            request.setRawHeader("Range", c.range);
        const auto reply = send(request, c.verb);
        EXPECT_EQ(status(reply.get()), c.status);
        EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), c.contentLength);
        EXPECT_EQ(reply->readAll(), c.body);
    }
    // The record keeps the order of arrival, and the HEAD case ran first.
    EXPECT_EQ(m_server.requests().first().method, "HEAD");
}

TEST_F(LoopbackHttpServerTest, SlowBodyArrivesInPartsAndStoppingCutsItShort)
{
    const QByteArray body(4 * 64, 's');
    // 256 bytes in parts of 64 make four parts, with 30 ms as the pause.
    m_server.serveSlowBody(QStringLiteral("/slow.bin"), body, 64, 30ms);
    {
        std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(m_server.url(QStringLiteral("/slow.bin")))));
        // downloadProgress is throttled by Qt; readyRead is not
        QList<qint64> available;
        // Nothing is read before the end, so the first entry is what had arrived at the first
        // signal.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { available << reply->bytesAvailable(); });
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(kReplyTimeoutMs));
        EXPECT_EQ(reply->readAll(), body);
        ASSERT_FALSE(available.isEmpty());
        // Less than the whole body at the first signal means that it did not come in one piece.
        EXPECT_LT(available.first(), body.size());
    }

    // An hour-long body: the server going away must not wait for it. (Qt re-sends a request cut
    // off by the peer, so the client's final error varies; it never gets the whole body.)
    auto server = std::make_unique<LoopbackHttpServer>();
    server->serveSlowBody(QStringLiteral("/stalled.bin"), body, 64, 1h);
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(server->url(QStringLiteral("/stalled.bin")))));
    QSignalSpy readyRead(reply.get(), &QNetworkReply::readyRead);
    // Waits for the first part, so that the server is destroyed in the middle of a body and not
    // before the answer has begun.
    ASSERT_TRUE(readyRead.wait(kReplyTimeoutMs));
    server.reset();
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(reply->isFinished() || finished.wait(kReplyTimeoutMs));
    EXPECT_LT(reply->readAll().size(), body.size());
}

TEST_F(LoopbackHttpServerTest, HeldBodySendsItsSecondPartOnlyOnceReleased)
{
    const QString path = QStringLiteral("/held.bin");
    const QByteArray body = everyByteValue();
    m_server.serveHeldBody(path, body, 100);
    std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(m_server.url(path))));
    QByteArray received;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    // Also stops when the reply finishes, so a body that ends too early fails at once instead of
    // after the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 100 || reply->isFinished(); }, kReplyTimeoutMs));
    // Equality also catches a byte too many: the second part must not have started.
    EXPECT_EQ(received, body.left(100));
    EXPECT_FALSE(reply->isFinished());

    m_server.releaseHeldBody(path);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(reply->isFinished() || finished.wait(kReplyTimeoutMs));
    // Picks up what the readyRead handler has not read yet; if it took everything, this adds
    // nothing.
    received += reply->readAll();
    EXPECT_EQ(received, body);
}

}  // namespace
}  // namespace parlendo::test
