/*
 * Runs HubSnapshotDownload against a loopback HTTP server that stands in for the hub's main site
 * and checks what ends up on disk. A test registers a listing at /api/models/o/r and file bodies
 * under /o/r/resolve/, calls download(), then compares the returned result, the names collected in
 * m_started and the contents of m_folder. The base fixture serves listings of names with files
 * under main; the derived one serves listings that carry a commit, sizes and digests, with files
 * under that commit. The closing test checks the path, pattern and repository id helpers without a
 * server.
 */
#include "hub/hubsnapshotdownload.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QSignalSpy>

namespace parlendo::test {
namespace {

QByteArray listing(const QStringList &names)
{
    QByteArray siblings;
    // The comma goes in front of an entry when siblings already has content, so an empty list of
    // names still gives a valid empty array.
    for (const QString &name : names)
        siblings += (siblings.isEmpty() ? "" : ",") + QByteArray("{\"rfilename\":\"") + name.toUtf8() + "\"}";
    return "{\"id\":\"o/r\",\"siblings\":[" + siblings + "]}";
}

class HubSnapshotDownloadTest : public HubTest {
protected:
    // The base set-up has to run first, and the server has to be listening before its address is
    // used as the main site; otherwise the downloads would have nowhere to go.
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(m_main.isListening());
        setHubMainSiteBaseURL(m_main.baseUrl().toString());
        m_folder = path(QStringLiteral("models/o_r"));
    }

    // Gives each file a body derived from its own name, so a test that reads a stored file can
    // tell whether the right one was fetched. For a.onnx the body is "bytes of a.onnx".
    void serveRepo(const QStringList &names)
    {
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), listing(names), "application/json");
        for (const QString &name : names)
            m_main.serveBytes(QStringLiteral("/o/r/resolve/main/") + name, "bytes of " + name.toUtf8());
    }

    // Runs one download to its end and returns the result carried by finished(). The onStored
    // callback gets the live snapshot, so a test can cancel it from inside the fileStored signal,
    // between two files. Started names are appended to m_started and not cleared here, so a test
    // that downloads twice clears the list itself.
    Result<void> download(const std::function<void(HubSnapshotDownload &, const QString &)> &onStored = {},
                          const QStringList &requiredFiles = {})
    {
        // The filter drops names ending in .md. config.json is named as the marker, the file the
        // tests expect to be fetched after the others even when it is listed first.
        HubSnapshotDownload::Request request{QStringLiteral("o/r"),
                                             m_folder,
                                             [](const QString &name) { return !name.endsWith(QLatin1String(".md")); },
                                             QStringLiteral("config.json"),
                                             {},
                                             requiredFiles};
        HubSnapshotDownload snapshot(m_network, request);
        // The spy is attached before start() so that a finish emitted during that call is recorded
        // as well.
        QSignalSpy finished(&snapshot, &HubSnapshotDownload::finished);
        QObject::connect(&snapshot, &HubSnapshotDownload::fileStarted,
                         [this](const QString &name, int, int) { m_started.append(name); });
        // The lambda captures the local snapshot and onStored by reference. Both outlive the
        // connection, which ends when snapshot is destroyed on return.
        QObject::connect(&snapshot, &HubSnapshotDownload::fileStored, [&](const QString &name, int, int) {
            if (onStored)
                onStored(snapshot, name);
        });
        snapshot.start();
        // Waiting is skipped if finished() has already arrived: wait() looks for a further
        // emission and would run out its ten seconds.
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(10000));
        }
        // One run must report its end once, also when it is cancelled from within a callback.
        EXPECT_EQ(finished.size(), 1);
        // If no signal came, an error is returned in place of reading the empty spy, so the
        // caller's own checks still run.
        return finished.isEmpty() ? Result<void>(Error::make(QStringLiteral("none")))
                                  : finished.first().first().value<Result<void>>();
    }

    QNetworkAccessManager m_network;
    LoopbackHttpServer m_main;
    QString m_folder;
    // Names in the order their fetch began, across the download() calls of one test. A file that
    // is skipped because the folder already holds it does not appear.
    QStringList m_started;
};

// A file already in the folder is kept and not fetched again, a filtered name is neither fetched
// nor stored, and the marker comes last.
TEST_F(HubSnapshotDownloadTest, ResumesAndWritesTheMarkerLast)
{
    // config.json is first in the listing, so its last place in m_started comes from its role as
    // marker and not from the listing's order.
    serveRepo({QStringLiteral("config.json"), QStringLiteral("a.onnx"), QStringLiteral("README.md"),
               QStringLiteral("tokenizer/vocab.json")});
    write(m_folder + QStringLiteral("/a.onnx"), "already here");
    const Result<void> result = download();
    ASSERT_TRUE(result.ok()) << result.error().logText().toStdString();
    EXPECT_EQ(m_started, (QStringList{QStringLiteral("tokenizer/vocab.json"), QStringLiteral("config.json")}));
    EXPECT_EQ(filesIn(m_folder), (QStringList{QStringLiteral("a.onnx"), QStringLiteral("config.json"),
                                              QStringLiteral("tokenizer/vocab.json")}));
    // The server's body would be "bytes of a.onnx". Finding the old text shows the file was left
    // alone, which is right here because the listing gives no size or digest to compare with.
    EXPECT_EQ(read(m_folder + QStringLiteral("/a.onnx")), "already here");
    EXPECT_EQ(read(m_folder + QStringLiteral("/tokenizer/vocab.json")), "bytes of tokenizer/vocab.json");
}

// One bad entry refuses the whole listing, even when a good entry comes before it. The checks
// therefore have to cover the full list before the first request or write.
TEST_F(HubSnapshotDownloadTest, UnsafeNamesRefuseTheListingBeforeAnythingIsWritten)
{
    struct Case {
        const char *name;
        QStringList listed;  // JSON string contents, escapes included
        QString code;
    };
    // In these strings \\n is a backslash and an n, which the JSON parser turns into a line break.
    // The 300-character name exceeds the 255 that common file systems allow for one name. The
    // filter would drop both a.md entries, yet that listing must fail too. a.json.part clashes
    // with the name under which a.json is kept while it is being fetched, and t cannot be both a
    // file and the folder of t/a.json.
    const Case cases[] = {
        {"parent folder", {QStringLiteral("a.json"), QStringLiteral("../x")}, HubError::kInvalidPath},
        {"absolute", {QStringLiteral("a.json"), QStringLiteral("/abs")}, HubError::kInvalidPath},
        {"parent inside", {QStringLiteral("a.json"), QStringLiteral("a/../../x")}, HubError::kInvalidPath},
        {"newline", {QStringLiteral("a.json"), QStringLiteral("b.json\\nc.json")}, HubError::kInvalidPath},
        {"carriage return", {QStringLiteral("a.json"), QStringLiteral("b\\r.json")}, HubError::kInvalidPath},
        {"line separator", {QStringLiteral("a.json"), QStringLiteral("b\\u2028.json")}, HubError::kInvalidPath},
        {"current folder inside", {QStringLiteral("a.json"), QStringLiteral("a/./b.json")}, HubError::kInvalidPath},
        {"unpaired surrogate", {QStringLiteral("a.json"), QStringLiteral("b\\ud800.json")}, HubError::kInvalidPath},
        {"longer than a file name", {QStringLiteral("a.json"), QString(300, QLatin1Char('x'))}, HubError::kInvalidPath},
        {"the same name twice",
         {QStringLiteral("a.json"), QStringLiteral("b.onnx"), QStringLiteral("a.json")},
         HubError::kListing},
        {"the same name twice, one not kept", {QStringLiteral("a.md"), QStringLiteral("a.md")}, HubError::kListing},
        {"a file and its partial download",
         {QStringLiteral("a.json"), QStringLiteral("a.json.part")},
         HubError::kInvalidPath},
        {"a file where a folder must be", {QStringLiteral("t/a.json"), QStringLiteral("t")}, HubError::kInvalidPath},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), listing(c.listed));
        const Result<void> result = download();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code);
        // Looks at models, one level above m_folder, because "../x" and "a/../../x" would both
        // land at models/x and go unnoticed in a check of m_folder alone.
        EXPECT_TRUE(filesIn(path(QStringLiteral("models"))).isEmpty());
    }
    // a.json is a valid entry placed ahead of the bad one in cases such as "../x", so a download
    // that checked names one at a time would have asked for it.
    EXPECT_TRUE(m_main.requests(QStringLiteral("/o/r/resolve/main/a.json")).isEmpty());
}

// Names must be percent-encoded in the address and kept as listed on disk.
TEST_F(HubSnapshotDownloadTest, NamesWithAddressCharactersFetchAndStoreTheListedFile)
{
    // Unencoded, %41 would decode to A, # would start a fragment and ? a query, so the first three
    // names would reach pA.bin, a and q. The last two cover a space and characters outside ASCII,
    // the final one also in a folder name.
    const QStringList names = {QStringLiteral("p%41.bin"), QStringLiteral("a#b.bin"), QStringLiteral("q?x=1.bin"),
                               QStringLiteral("with space.bin"), QStringLiteral("naïve/模型.bin")};
    serveRepo(names);
    // What the names would fetch if they went into the address as they are.
    for (const char *other : {"pA.bin", "a", "q"})
        m_main.serveBytes(QStringLiteral("/o/r/resolve/main/") + QLatin1String(other), "another file");
    const Result<void> result = download();
    ASSERT_TRUE(result.ok()) << result.error().logText().toStdString();
    // The expected names are sorted to match the order in which filesIn() returns them.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(filesIn(m_folder), sorted);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(read(m_folder + QLatin1Char('/') + name), "bytes of " + name.toUtf8());
        // The server is asked for the name in its decoded form, and a single request shows that no
        // second spelling was tried at this path.
        EXPECT_EQ(m_main.requests(QStringLiteral("/o/r/resolve/main/") + name).size(), 1);
    }
}

// A body that does not parse is told apart from one that parses but has the wrong shape: the first
// gives kInvalidJson, the others kListing.
TEST_F(HubSnapshotDownloadTest, UnreadableListings)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString code;
    };
    for (const Case &c : {Case{"not json", "{oops", HubSnapshotDownload::kInvalidJson},
                          Case{"no siblings", "{\"id\":\"o/r\"}", HubError::kListing},
                          Case{"siblings of strings", "{\"siblings\":[\"a\"]}", HubError::kListing},
                          Case{"top-level array", "[]", HubError::kListing}}) {
        SCOPED_TRACE(c.name);
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), c.body, "application/json");
        const Result<void> result = download();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.code);
    }
    // For an HTTP error the message is built from the status and the repository id; the text of
    // the JSON body does not show up in it.
    m_main.serveStatus(QStringLiteral("/api/models/o/r"), 401, "{\"error\":\"gated\"}");
    EXPECT_EQ(download().error().message, QStringLiteral("HTTP 错误：401 o/r"));
}

TEST_F(HubSnapshotDownloadTest, CancelBetweenFilesStartsNoFurtherFile)
{
    serveRepo({QStringLiteral("a.onnx"), QStringLiteral("b.onnx"), QStringLiteral("config.json")});
    // The cancel is issued while fileStored for a.onnx is being delivered, before b.onnx has
    // begun.
    const Result<void> result = download([](HubSnapshotDownload &snapshot, const QString &) { snapshot.cancel(); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kCancelled);
    EXPECT_EQ(m_started, QStringList{QStringLiteral("a.onnx")});
    // The file completed before the cancel stays in the folder, which is what lets a later run
    // pick up from there.
    EXPECT_EQ(filesIn(m_folder), QStringList{QStringLiteral("a.onnx")});
    EXPECT_TRUE(m_main.requests(QStringLiteral("/o/r/resolve/main/b.onnx")).isEmpty());
}

// Success means the model is complete afterwards: a listing without a file the model needs fails
// before anything is fetched, and names what is missing.
TEST_F(HubSnapshotDownloadTest, SnapshotMissingARequiredFileFailsNamingIt)
{
    // README.md is filtered out and a.onnx is the one required name listed, so config.json and
    // b.onnx are missing from both the listing and the folder.
    serveRepo({QStringLiteral("a.onnx"), QStringLiteral("README.md")});
    const QStringList required{QStringLiteral("a.onnx"), QStringLiteral("config.json"), QStringLiteral("b.onnx")};
    const Result<void> result = download({}, required);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kIncomplete);
    // The missing names are joined in the order of the required list, and a.onnx is left out
    // because the listing has it.
    EXPECT_TRUE(result.error().message.contains(QStringLiteral("config.json, b.onnx")))
        << result.error().message.toStdString();
    EXPECT_TRUE(m_started.isEmpty());

    // A required file already in the folder need not be listed.
    write(m_folder + QStringLiteral("/config.json"), "{}");
    // Now the listing covers a.onnx and the folder covers config.json and b.onnx, so the same
    // request succeeds.
    write(m_folder + QStringLiteral("/b.onnx"), "b");
    EXPECT_TRUE(download({}, required).ok());
}

// The listing's sizes hold: a file that arrives shorter than listed is not stored.
TEST_F(HubSnapshotDownloadTest, FileShorterThanItsListedSizeFails)
{
    // The size may stand beside the name or inside lfs, and both places are used here. a.onnx
    // states 4 and gets 4 bytes; b.onnx states 100 and gets the 5 bytes of "short".
    m_main.serveBytes(QStringLiteral("/api/models/o/r"),
                      R"({"siblings":[{"rfilename":"a.onnx","size":4},{"rfilename":"b.onnx","lfs":{"size":100}}]})");
    m_main.serveBytes(QStringLiteral("/o/r/resolve/main/a.onnx"), "aaaa");
    m_main.serveBytes(QStringLiteral("/o/r/resolve/main/b.onnx"), "short");
    const Result<void> result = download();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kIncomplete);
    // The failure of b.onnx does not undo a.onnx, which was complete and stays for the next run.
    EXPECT_EQ(filesIn(m_folder), QStringList{QStringLiteral("a.onnx")});
}

// One revision of the repository as the hub lists and serves it: every file under
// /resolve/<revision>/, its size and SHA-256 in the listing.
struct Revision {
    // Used both as the commit in the listing and as the path segment under which publish() serves
    // the files.
    QByteArray sha;
    // Kept as a list because its order becomes the listing's order, on which the expected
    // m_started sequences depend.
    QList<QPair<QString, QByteArray>> files;

    // Size and digest are computed from the same bytes that publish() serves, so the two agree by
    // construction. A test that needs a mismatch has to serve other bytes after publishing.
    QByteArray listing() const
    {
        QByteArray siblings;
        for (const auto &[name, bytes] : files) {
            const QByteArray sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
            siblings += (siblings.isEmpty() ? "" : ",") + QByteArray("{\"rfilename\":\"") + name.toUtf8()
                        + "\",\"size\":" + QByteArray::number(bytes.size()) + ",\"lfs\":{\"sha256\":\"" + sha256
                        + "\",\"size\":" + QByteArray::number(bytes.size()) + "}}";
        }
        // The top-level sha is what ties the download to a commit; the names-only listing() above
        // has none, and its files are served under main.
        return "{\"sha\":\"" + sha + "\",\"siblings\":[" + siblings + "]}";
    }
};

// Adds hub revisions to the base fixture, to check that the files of one download come from the
// listed commit, also across a stop or a newly published revision.
class HubSnapshotRevisionTest : public HubSnapshotDownloadTest {
protected:
    // Puts the revision's listing at the address shared by all revisions, while the files go under
    // the revision's own sha. Publishing again therefore changes what the next download sees as
    // current.
    void publish(const Revision &revision)
    {
        m_main.serveBytes(QStringLiteral("/api/models/o/r"), revision.listing(), "application/json");
        for (const auto &[name, bytes] : revision.files) {
            m_main.serveBytes(
                QStringLiteral("/o/r/resolve/") + QString::fromLatin1(revision.sha) + QLatin1Char('/') + name, bytes);
            // What "main" holds meanwhile: a newer commit the download must not mix in.
            m_main.serveBytes(QStringLiteral("/o/r/resolve/main/") + name, "newer " + bytes);
        }
    }
    // Checks the listed files and would not notice extra ones; a test that cares about leftovers
    // compares filesIn() as well.
    void expectFolderHolds(const Revision &revision)
    {
        for (const auto &[name, bytes] : revision.files)
            EXPECT_EQ(read(m_folder + QLatin1Char('/') + name), bytes) << name.toStdString();
    }
    // Scans the requests recorded since the fixture was created, so one call at the end covers the
    // earlier, cancelled downloads of the test too.
    bool askedForMain() const
    {
        for (const auto &request : m_main.requests()) {
            if (request.path.startsWith(QLatin1String("/o/r/resolve/main/")))
                return true;
        }
        return false;
    }
};

TEST_F(HubSnapshotRevisionTest, AResumedDownloadStaysOnTheListedRevision)
{
    const Revision first{QByteArray(40, 'a'),
                         {{QStringLiteral("encoder.onnx"), "encoder 1"},
                          {QStringLiteral("decoder.onnx"), "decoder 1"},
                          {QStringLiteral("config.json"), "{\"v\":1}"}}};
    publish(first);
    // Stopped after the first file, as a quit or a lost connection would.
    ASSERT_FALSE(download([](HubSnapshotDownload &snapshot, const QString &) { snapshot.cancel(); }).ok());
    // Drops encoder.onnx, recorded by the stopped run, so that the list below shows the second run
    // alone.
    m_started.clear();
    ASSERT_TRUE(download().ok());
    // encoder.onnx is skipped because the stored copy matches the digest that the unchanged
    // listing gives for it.
    EXPECT_EQ(m_started, (QStringList{QStringLiteral("decoder.onnx"), QStringLiteral("config.json")}));
    expectFolderHolds(first);
    EXPECT_FALSE(askedForMain());
}

TEST_F(HubSnapshotRevisionTest, ARerunAfterANewRevisionFetchesWhatChangedAndOnlyThat)
{
    const Revision first{QByteArray(40, 'a'),
                         {{QStringLiteral("encoder.onnx"), "encoder 1"},
                          {QStringLiteral("decoder.onnx"), "decoder 1"},
                          {QStringLiteral("config.json"), "{\"v\":1}"}}};
    publish(first);
    // Stops with encoder.onnx stored and decoder.onnx and config.json still to come.
    ASSERT_FALSE(download([](HubSnapshotDownload &snapshot, const QString &name) {
                     if (name == QLatin1String("encoder.onnx"))
                         snapshot.cancel();
                 }).ok());
    // The repository moves on while the download is stopped: a new decoder of the same length.
    const Revision second{QByteArray(40, 'b'),
                          {{QStringLiteral("encoder.onnx"), "encoder 1"},
                           {QStringLiteral("decoder.onnx"), "decoder 2"},
                           {QStringLiteral("config.json"), "{\"v\":1}"}}};
    publish(second);
    m_started.clear();
    ASSERT_TRUE(download().ok());
    // encoder.onnx has the same digest in both revisions and is kept although the commit changed;
    // the other two were never stored.
    EXPECT_EQ(m_started, (QStringList{QStringLiteral("decoder.onnx"), QStringLiteral("config.json")}));
    expectFolderHolds(second);

    // A file the folder holds without a record of its version is fetched again too.
    write(m_folder + QStringLiteral("/stray.onnx"), "stray 1");
    // "stray 1" and "stray 2" are both 7 bytes long, so the size cannot show that the file in the
    // folder is the wrong one.
    const Revision third{QByteArray(40, 'c'),
                         {{QStringLiteral("encoder.onnx"), "encoder 1"},
                          {QStringLiteral("decoder.onnx"), "decoder 2"},
                          {QStringLiteral("stray.onnx"), "stray 2"},
                          {QStringLiteral("config.json"), "{\"v\":1}"}}};
    publish(third);
    m_started.clear();
    ASSERT_TRUE(download().ok());
    // A new commit alone causes no refetch: the other three files are unchanged, and even the
    // marker is left as it is.
    EXPECT_EQ(m_started, QStringList{QStringLiteral("stray.onnx")});
    expectFolderHolds(third);
    EXPECT_FALSE(askedForMain());
}

// A file an earlier download stored that the new revision no longer lists is not left beside the
// new revision's files, whether or not the hub states what its files should be.
TEST_F(HubSnapshotRevisionTest, AFileTheNewRevisionNoLongerListsIsRemoved)
{
    for (const bool digests : {true, false}) {
        SCOPED_TRACE(digests ? "listing with digests" : "listing of names only");
        // Both passes use the same folder, so it is emptied to keep the first pass's files from
        // counting as already downloaded in the second.
        QDir(m_folder).removeRecursively();
        const Revision first{QByteArray(40, 'a'),
                             {{QStringLiteral("weights-old.onnx"), "old weights"},
                              {QStringLiteral("tokenizer/old.json"), "old tokens"},
                              {QStringLiteral("config.json"), "{\"v\":1}"}}};
        const Revision second{
            QByteArray(40, 'b'),
            {{QStringLiteral("weights-new.onnx"), "new weights"}, {QStringLiteral("config.json"), "{\"v\":1}"}}};
        // first has to be downloaded to completion before second is published, since the removal
        // concerns files that an earlier download stored.
        for (const Revision &revision : {first, second}) {
            if (digests) {
                publish(revision);
            } else {
                QStringList names;
                for (const auto &[name, bytes] : revision.files) {
                    names.append(name);
                    // Without a commit in the listing the files are fetched from main. This also
                    // replaces the "newer" bodies that publish() put there during the first pass.
                    m_main.serveBytes(QStringLiteral("/o/r/resolve/main/") + name, bytes);
                }
                m_main.serveBytes(QStringLiteral("/api/models/o/r"), listing(names), "application/json");
            }
            m_started.clear();
            const Result<void> result = download();
            ASSERT_TRUE(result.ok()) << result.error().logText().toStdString();
        }
        // The list was cleared before each download, so it holds the second one's fetches.
        // config.json is in both revisions and is not fetched again, even when the listing has no
        // digest for it.
        EXPECT_EQ(m_started, QStringList{QStringLiteral("weights-new.onnx")});
        EXPECT_EQ(filesIn(m_folder), (QStringList{QStringLiteral("config.json"), QStringLiteral("weights-new.onnx")}));
        // Removing tokenizer/old.json leaves its folder empty, and that folder has to go as well.
        EXPECT_FALSE(QDir(m_folder).exists(QStringLiteral("tokenizer")));
        expectFolderHolds(second);
    }
}

TEST_F(HubSnapshotRevisionTest, AFileNotMatchingItsListedDigestIsNotStored)
{
    const Revision listed{QByteArray(40, 'a'), {{QStringLiteral("encoder.onnx"), "encoder 1"}}};
    publish(listed);
    // Replaces the body after publishing. "encoder X" is 9 bytes like "encoder 1", so the size
    // check passes and the SHA-256 has to catch the difference.
    m_main.serveBytes(QStringLiteral("/o/r/resolve/") + QString(40, QLatin1Char('a')) + QStringLiteral("/encoder.onnx"),
                      "encoder X");
    const Result<void> result = download();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, HubError::kChecksum);
    EXPECT_TRUE(filesIn(m_folder).isEmpty());
}

// Needs neither server nor folder, hence a plain TEST without the fixture.
TEST(HubPathsTest, SafeNamesAndPatterns)
{
    EXPECT_TRUE(isSafeRelativePath(QStringLiteral("tokenizer/vocab.json")));
    // Covers empty, absolute and dotted paths, empty segments, backslashes and control characters.
    // The last three are the UTF-8 forms of U+0085, U+2028 and U+2029; their literals are split
    // because a following b would be read as part of the hex escape.
    for (const char *bad :
         {"", "/etc/passwd", "..", "a/../b", "./a", "a//b", "a\\b", "a/", "a\nb", "a\rb", "a\tb", "a\x7f",
          "a\xc2\x85"
          "b",
          "a\xe2\x80\xa8"
          "b",
          "a\xe2\x80\xa9"
          "b"})
        EXPECT_FALSE(isSafeRelativePath(QString::fromUtf8(bad))) << bad;
    // The star also matches across a slash, so *.json accepts a file in a subfolder, but the
    // pattern has to reach the end of the name, which rules out model.json.bak.
    const QStringList patterns{QStringLiteral("*.json"), QStringLiteral("*.onnx")};
    EXPECT_TRUE(matchesHubPattern(QStringLiteral("tokenizer/vocab.json"), patterns));
    EXPECT_FALSE(matchesHubPattern(QStringLiteral("model.json.bak"), patterns));
    EXPECT_FALSE(HubSnapshotDownload::isValidRepoId(QStringLiteral("../x")));
    EXPECT_FALSE(HubSnapshotDownload::isValidRepoId(QStringLiteral("a/b/c")));
    EXPECT_TRUE(HubSnapshotDownload::isValidRepoId(QStringLiteral("mlx-community/Qwen3-ASR-0.6B-4bit")));
}

}  // namespace
}  // namespace parlendo::test
