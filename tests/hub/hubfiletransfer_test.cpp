/*
 * Downloads model files from two loopback HTTP servers and checks three things: the error code,
 * the bytes left at the destination, and whether a partial file stays behind. One server plays the
 * hub's main site, the other the content host or mirror that redirects lead to. Most tests
 * register answers on the servers, then call fetch(), which runs the event loop until the transfer
 * finishes, and compare the result with the disk. Fetches within one test share the destination,
 * so what an earlier case left there is the starting point of the next. The buffer test drives the
 * transfer itself because it needs its own network manager.
 */
#include "hub/hubfiletransfer.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

namespace parlendo::test {
namespace {

class HubFileTransferTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no case runs against a server
        // that isn't listening.
        ASSERT_TRUE(m_main.isListening());
        ASSERT_TRUE(m_other.isListening());
        // The token test depends on this: Authorization is expected at m_main because it is the
        // main site, and at m_other not at all.
        setHubMainSiteBaseURL(m_main.baseUrl().toString());
        m_destination = path(QStringLiteral("models/model.onnx"));
    }

    // Runs one transfer to its end; the progress seen is kept in m_progress.
    Result<void> fetch(const QUrl &url, HubFileTransfer::Options options = {},
                       const std::function<void(HubFileTransfer &)> &whileRunning = {})
    {
        // The transfer lives for this call only. The progress connection has no context object, so
        // it ends when the transfer, its sender, is destroyed on return.
        HubFileTransfer transfer(m_network, url, m_destination, std::move(options));
        // The spy is attached before start(), so a finish emitted from inside start() is still
        // counted.
        QSignalSpy finished(&transfer, &HubFileTransfer::finished);
        QObject::connect(&transfer, &HubFileTransfer::progress, [&](qint64 received, qint64 total) {
            // Recorded before the callback runs, so a callback that cancels still leaves its
            // progress step in the list. The list isn't cleared between fetches of one test.
            m_progress.append({received, total});
            if (whileRunning)
                whileRunning(transfer);
        });
        transfer.start();
        // wait() looks for a further emission, so calling it after the transfer had already
        // finished would use up the full ten seconds and fail.
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(10000));
        }
        EXPECT_EQ(finished.size(), 1);
        // After a timeout the spy is empty and first() would be invalid; the caller gets an error
        // result instead, and the expectations above have already failed the test.
        return finished.isEmpty() ? Result<void>(Error::make(QStringLiteral("none")))
                                  : finished.first().first().value<Result<void>>();
    }

    // A partial download is looked for beside the destination, here as models/model.onnx.part.
    bool noPartFile() const { return !QFile::exists(m_destination + QStringLiteral(".part")); }

    QNetworkAccessManager m_network;
    LoopbackHttpServer m_main;
    LoopbackHttpServer m_other;
    QString m_destination;
    QList<QPair<qint64, qint64>> m_progress;
};

TEST_F(HubFileTransferTest, RedirectToTheContentServerStoresTheFinalBody)
{
    const QByteArray body(100'000, 'm');
    m_other.serveBytes(QStringLiteral("/blob/model.onnx"), body);
    m_main.serveRedirect(QStringLiteral("/r/resolve/main/model.onnx"),
                         m_other.url(QStringLiteral("/blob/model.onnx")).toEncoded());
    const Result<void> result = fetch(m_main.url(QStringLiteral("/r/resolve/main/model.onnx")));
    ASSERT_TRUE(result.ok()) << result.error().logText().toStdString();
    EXPECT_EQ(read(m_destination), body);
    EXPECT_TRUE(noPartFile());
    ASSERT_FALSE(m_progress.isEmpty());
    // Progress must end on the final body's figures, (100000, 100000), and not on those of the
    // redirect answer.
    EXPECT_EQ(m_progress.last(), (QPair<qint64, qint64>{body.size(), body.size()}));
}

TEST_F(HubFileTransferTest, FailedAnswersKeepNothingAndLeaveTheOldModel)
{
    write(m_destination, "old model");
    m_main.serveStatus(QStringLiteral("/404/model.onnx"), 404, "Entry not found");
    // A relative target on the same server: the error reported must be that of the answer at the
    // end of the chain, the 404, and not the redirect.
    m_main.serveRedirect(QStringLiteral("/redirected/model.onnx"), "/404/model.onnx");
    m_main.serveStatus(QStringLiteral("/html/model.onnx"), 500, "<html>oops</html>", {}, "text/html");
    // A success status isn't enough. A login page served as HTML must be refused by its content
    // type, even with a charset parameter after it.
    m_main.serveStatus(QStringLiteral("/html200/model.onnx"), 200, "<html>login</html>", {},
                       "text/html; charset=utf-8");
    m_main.serveTruncatedBody(QStringLiteral("/cut/model.onnx"), QByteArray(5000, 'x'), 9000);
    struct Case {
        const char *path;
        QString code;
        QString message;
    };
    // An empty code or message is not compared. The cut body therefore has to fail with some
    // message, keep the old model and leave no partial file, whatever its code.
    for (const Case &c : {Case{"/404/model.onnx", HubError::kHttp, QStringLiteral("HTTP 错误：404 model.onnx")},
                          Case{"/redirected/model.onnx", HubError::kHttp, QStringLiteral("HTTP 错误：404 model.onnx")},
                          Case{"/html/model.onnx", HubError::kHttp, QStringLiteral("HTTP 错误：500 model.onnx")},
                          Case{"/html200/model.onnx", HubError::kInvalidFile, {}}, Case{"/cut/model.onnx", {}, {}}}) {
        SCOPED_TRACE(c.path);
        const Result<void> result = fetch(m_main.url(QString::fromLatin1(c.path)));
        ASSERT_FALSE(result.ok());
        if (!c.code.isEmpty()) {
            EXPECT_EQ(result.error().code, c.code);
        }
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result.error().message, c.message);
        }
        EXPECT_FALSE(result.error().message.isEmpty());
        EXPECT_EQ(read(m_destination), "old model");
        EXPECT_TRUE(noPartFile());
    }
}

// A hub that misbehaves over an earlier good model: none of its answers may become the model.
TEST_F(HubFileTransferTest, HostileAnswersNeverReplaceTheModel)
{
    write(m_destination, "good model");
    m_main.serveRedirect(QStringLiteral("/file/model.onnx"), "file:///etc/hostname");
    m_main.serveRedirect(QStringLiteral("/ftp/model.onnx"), "ftp://127.0.0.1/model.onnx");
    // An empty body counts as incomplete whether or not its length is announced, so a zero-byte
    // file can't take the model's place.
    m_main.serveBytes(QStringLiteral("/empty/model.onnx"), {});
    m_main.serveWithoutLength(QStringLiteral("/empty-unknown/model.onnx"), {});
    // Media types are case-insensitive and may have a space before the semicolon; both spellings
    // must still be recognised as HTML.
    m_main.serveStatus(QStringLiteral("/HTML/model.onnx"), 200, "<html>login</html>", {}, "TEXT/HTML");
    m_main.serveStatus(QStringLiteral("/Html/model.onnx"), 200, "<html>login</html>", {}, "Text/Html ; charset=UTF-8");
    m_main.serveBytes(QStringLiteral("/short/model.onnx"), "half");
    struct Case {
        const char *path;
        QString code;
        // Copied to expectedSize; -1 stands for no listed size. The "half" body has 4 bytes
        // against a listed 8, so it is incomplete although the server answered normally.
        qint64 listedSize;
    };
    for (const Case &c :
         {Case{"/file/model.onnx", HubError::kRedirect, -1}, Case{"/ftp/model.onnx", HubError::kRedirect, -1},
          Case{"/empty/model.onnx", HubError::kIncomplete, -1},
          Case{"/empty-unknown/model.onnx", HubError::kIncomplete, -1},
          Case{"/HTML/model.onnx", HubError::kInvalidFile, -1}, Case{"/Html/model.onnx", HubError::kInvalidFile, -1},
          Case{"/short/model.onnx", HubError::kIncomplete, 8}}) {
        SCOPED_TRACE(c.path);
        HubFileTransfer::Options options;
        options.expectedSize = c.listedSize;
        const Result<void> result = fetch(m_main.url(QString::fromLatin1(c.path)), options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code) << result.error().logText().toStdString();
        EXPECT_FALSE(result.error().message.isEmpty());
        EXPECT_EQ(read(m_destination), "good model");
        EXPECT_TRUE(noPartFile());
    }

    // A body without a known length is fine when it holds something, and the listed size agrees.
    m_main.serveWithoutLength(QStringLiteral("/unknown/model.onnx"), "weights");
    HubFileTransfer::Options listed;
    listed.expectedSize = 7;
    ASSERT_TRUE(fetch(m_main.url(QStringLiteral("/unknown/model.onnx")), listed).ok());
    EXPECT_EQ(read(m_destination), "weights");
}

TEST_F(HubFileTransferTest, CancelMidFileKeepsTheOldModel)
{
    write(m_destination, "old model");
    // The body is long and slow enough for the cancel to land midway: 64 KiB in 1 KiB steps with
    // 20 ms between them takes over a second.
    m_main.serveSlowBody(QStringLiteral("/slow/model.onnx"), QByteArray(64 * 1024, 's'), 1024,
                         std::chrono::milliseconds(20));
    // Cancels from inside the progress signal, and again on any later one; fetch() still requires
    // exactly one finished signal.
    const Result<void> result =
        fetch(m_main.url(QStringLiteral("/slow/model.onnx")), {}, [](HubFileTransfer &transfer) { transfer.cancel(); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kCancelled);
    EXPECT_EQ(read(m_destination), "old model");
    EXPECT_TRUE(noPartFile());
}

TEST_F(HubFileTransferTest, ContentCheckRefusalKeepsNothing)
{
    m_main.serveBytes(QStringLiteral("/f/model.onnx"), "not what was expected");
    HubFileTransfer::Options options;
    // Refuses every file without looking at it, so the refusal alone must keep a fully received
    // body from reaching the destination.
    options.check = [](const QString &) { return Result<void>(Error::make(QStringLiteral("bad"))); };
    EXPECT_FALSE(fetch(m_main.url(QStringLiteral("/f/model.onnx")), options).ok());
    EXPECT_FALSE(QFile::exists(m_destination));
    EXPECT_TRUE(noPartFile());
}

TEST_F(HubFileTransferTest, TokenGoesToTheMainSiteOnly)
{
    m_other.serveBytes(QStringLiteral("/blob"), "weights");
    m_main.serveRedirect(QStringLiteral("/r/resolve/main/a.bin"), m_other.url(QStringLiteral("/blob")).toEncoded());
    // The token goes first in Options. The same options serve both fetches below, so only the
    // address decides whether it is sent.
    HubFileTransfer::Options options{QStringLiteral("secret"), {}};
    ASSERT_TRUE(fetch(m_main.url(QStringLiteral("/r/resolve/main/a.bin")), options).ok());
    for (const auto &request : m_main.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer secret");
    // Without this, the loop below would pass on an empty list and prove nothing about the
    // redirected request.
    ASSERT_FALSE(m_other.requests().isEmpty());
    for (const auto &request : m_other.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty());

    // The mirror (here: the other server) never sees it either.
    m_other.clearRequests();
    // Selecting m_other as the hub address doesn't make it the main site, so the token must stay
    // away from it even when it is asked directly. The cleared list leaves only this fetch's
    // requests to check.
    setSelectedHubBaseURL(m_other.baseUrl().toString());
    ASSERT_TRUE(fetch(m_other.url(QStringLiteral("/blob")), options).ok());
    for (const auto &request : m_other.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty());
}

QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What the hub states of a file holds for the body: a body cut short where the server gave no
// length, or other bytes of the stated length, never replace a good model.
TEST_F(HubFileTransferTest, EveryFileHoldsTheSizeAndDigestTheHubStates)
{
    const QByteArray model(30'000, 'w');
    const QByteArray third = model.left(10'000);
    QByteArray tampered = model;
    // Changes one byte and keeps the length at 30,000, so a size check passes and only the digest
    // can tell the two apart.
    tampered[0] = 'x';
    const QByteArray size = QByteArray::number(model.size());
    // An entity tag is written in quotes, so the transfer has to strip them before comparing the
    // digest.
    const QByteArray etag = '"' + sha256Of(model) + '"';
    m_other.serveUntilClose(QStringLiteral("/cdn/third"), third);
    m_other.serveUntilClose(QStringLiteral("/cdn/tampered"), tampered);
    m_other.serveUntilClose(QStringLiteral("/cdn/model"), model);
    // Puts the size and digest on the 302 answer of the main site, not on the answer with the
    // body, so the transfer must carry them across the redirect.
    const auto resolve = [this](const char *name, const QByteArray &target, const LoopbackHttpServer::Headers &stated) {
        LoopbackHttpServer::Headers headers = stated;
        headers.append({"Location", m_other.url(QString::fromLatin1(target)).toEncoded()});
        m_main.serveStatus(QStringLiteral("/r/resolve/main/") + QString::fromLatin1(name), 302, {}, headers);
    };
    resolve("cut-linked", "/cdn/third", {{"X-Linked-Size", size}});
    resolve("tampered-linked", "/cdn/tampered", {{"X-Linked-Size", size}, {"X-Linked-Etag", etag}});
    // The W/ prefix marks a weak tag; the digest inside it must still be enforced.
    resolve("weak-etag", "/cdn/tampered", {{"X-Linked-Etag", "W/" + etag}});
    resolve("cut-listed", "/cdn/third", {});
    resolve("tampered-listed", "/cdn/tampered", {});
    struct Case {
        const char *name;
        QString code;
        qint64 listedSize;
        QByteArray listedSha256;
    };
    // The first three cases rely on the redirect's headers alone, the last two on the caller's
    // options alone. The cut body has 10,000 of 30,000 bytes and fails on size; the tampered one
    // fails on digest.
    for (const Case &c :
         {Case{"cut-linked", HubError::kIncomplete, -1, {}}, Case{"tampered-linked", HubError::kChecksum, -1, {}},
          Case{"weak-etag", HubError::kChecksum, -1, {}}, Case{"cut-listed", HubError::kIncomplete, model.size(), {}},
          Case{"tampered-listed", HubError::kChecksum, -1, sha256Of(model).toUpper()}}) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so every refusal is judged against an intact earlier model.
        write(m_destination, "good model");
        HubFileTransfer::Options options;
        options.expectedSize = c.listedSize;
        options.expectedSha256 = c.listedSha256;
        const Result<void> result =
            fetch(m_main.url(QStringLiteral("/r/resolve/main/") + QString::fromLatin1(c.name)), options);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code) << result.error().logText().toStdString();
        EXPECT_FALSE(result.error().message.isEmpty());
        EXPECT_EQ(read(m_destination), "good model");
        EXPECT_TRUE(noPartFile());
    }

    // The same statements pass the whole file, and where the hub states nothing today's checks stay.
    resolve("whole", "/cdn/model", {{"X-Linked-Size", size}, {"X-Linked-Etag", etag}});
    HubFileTransfer::Options listed;
    listed.expectedSha256 = sha256Of(model);
    ASSERT_TRUE(fetch(m_main.url(QStringLiteral("/r/resolve/main/whole")), listed).ok());
    EXPECT_EQ(read(m_destination), model);
    // The same 10,000 bytes refused above are accepted here: with no length, size or digest
    // stated, nothing shows that they are short.
    ASSERT_TRUE(fetch(m_other.url(QStringLiteral("/cdn/third"))).ok());
    EXPECT_EQ(read(m_destination), third);
}

// Hands every reply it makes to the test, before the transfer sees it.
class ObservedNetwork : public QNetworkAccessManager {
public:
    // Called inside createRequest(), before the caller has the reply, so a slot connected here
    // runs ahead of the transfer's own slots for the same signal.
    std::function<void(QNetworkReply *)> onReply;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
        if (onReply)
            onReply(reply);
        return reply;
    }
};

// However far the network outruns the disk, the reply holds at most its bounded buffer: the bound
// is set on every reply, and never more than it waits to be written.
TEST_F(HubFileTransferTest, TheReplyHoldsABoundedBufferOfTheBody)
{
    // Sixteen buffers' worth, so a reply that collected the whole body would go far beyond the
    // limit of two checked at the end.
    const QByteArray body(16 * HubFileTransfer::kReadBufferSize, 'b');
    m_main.serveBytes(QStringLiteral("/big/model.onnx"), body);
    ObservedNetwork network;
    int replies = 0;
    qint64 mostHeld = 0;
    network.onReply = [&](QNetworkReply *reply) {
        ++replies;
        // Measures what is waiting before the transfer's own slot drains it. By the first
        // readyRead the transfer has had the reply back and must have set the bound.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
            EXPECT_EQ(reply->readBufferSize(), HubFileTransfer::kReadBufferSize);
            mostHeld = std::max(mostHeld, reply->bytesAvailable());
        });
    };
    HubFileTransfer transfer(network, m_main.url(QStringLiteral("/big/model.onnx")), m_destination, {});
    QSignalSpy finished(&transfer, &HubFileTransfer::finished);
    transfer.start();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(finished.first().first().value<Result<void>>().ok());
    EXPECT_EQ(replies, 1);
    // Shows that the slot ran and saw data; otherwise the upper limit below would hold trivially
    // at zero.
    EXPECT_GT(mostHeld, 0);
    // The bound is Qt's soft one: a read under way may overshoot it, by less than a buffer.
    EXPECT_LE(mostHeld, 2 * HubFileTransfer::kReadBufferSize);
    EXPECT_EQ(QFileInfo(m_destination).size(), body.size());
}

}  // namespace
}  // namespace parlendo::test
