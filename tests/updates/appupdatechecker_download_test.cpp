// The signed download through the checker: signature file, archive, verification and unpacking on
// a worker, phases, cancellation and the pre-checks that keep an unfit installation from asking.
#include "updatecheckertest.h"
#include "updates/updatetree.h"

#include <QFileInfo>
#include <QHash>
#include <QNetworkReply>

namespace parlendo::test {
namespace {

using DownloadTest = UpdateCheckerTest;

// Takes signed archives from a loopback server through the checker and looks at the phase, the
// requests and what is left on disk. A test serves an archive and its signature under the same
// path plus .sig, lets a check take over the address, then starts the download and waits for its
// end. An archive is received, verified and unpacked beside the installed tree, in that order, and
// the downloaded phase then carries the path of the new tree. Tests of failures and cancels look
// for leftovers in the cache and beside the installation. The overall deadline runs on a scheduler
// moved by hand, while stalls and slow bodies take real time.
TEST_F(DownloadTest, ASignedArchiveEndsDownloadedBesideTheInstalledTree)
{
    makeChecker();
    offer("1.2.0", appTreeEntries("ParlendoAi", "1.2.0"));
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    const QString unpack = checker->unpackFolder();
    EXPECT_EQ(checker->phase().appPath, unpack + "/ParlendoAi");
    // The new tree has to lie in the same parent as the installed one, because the two folders are
    // later swapped in one step, which works only within one filesystem. Canonical paths keep
    // symbolic links in the temporary folder out of the comparison.
    EXPECT_EQ(QFileInfo(unpack).dir().canonicalPath(), QDir(installParent).canonicalPath());
    const QList<LoopbackHttpServer::Request> signatures = server.requests("/d/Parlendo.zip.sig");
    ASSERT_EQ(signatures.size(), 1);
    // The suffix goes at the end of the path, before the query. Added to the end of the whole
    // address it would become part of the token.
    EXPECT_EQ(signatures[0].target, "/d/Parlendo.zip.sig?token=1");
    // The signature covers the archive's bytes as they are stored, so no transfer encoding may
    // come between. Setting this header also stops Qt from asking for compression and undoing it
    // by itself.
    EXPECT_EQ(server.requests("/d/Parlendo.zip")[0].header("Accept-Encoding"), "identity");
    // Nothing of the download stays in the cache; the folder is the user's alone.
    EXPECT_TRUE(QDir(path("cache/updates")).isEmpty());
    // Qt writes permissions with one hex digit for each class of user, so 0x0077 covers group and
    // others; it is not the octal 077.
    EXPECT_EQ(QFileInfo(path("cache/updates")).permissions() & 0x0077, 0);
}

// The packed entry names a path on the packing machine. It has to be rewritten to the installed
// prefix and not to the unpack folder, since the tree is moved into the prefix at the install and
// a path to the unpack folder would then lead nowhere.
TEST_F(DownloadTest, TheReadyTreesDesktopEntryNamesTheInstalledBinary)
{
    makeChecker();
    offer("1.2.0", appTreeEntries("ParlendoAi", "1.2.0")
                       + QList{ZipEntry::file(QStringLiteral("ParlendoAi/") + UpdateTree::kDesktopEntryPath,
                                              "[Desktop Entry]\nExec=/packer/ParlendoAi/bin/parlendoai\n")});
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    EXPECT_EQ(readFile(checker->phase().appPath + "/" + UpdateTree::kDesktopEntryPath),
              "[Desktop Entry]\nExec=" + QDir(prefix).canonicalPath().toUtf8() + "/bin/parlendoai\n");
}

TEST_F(DownloadTest, TheLogNamesTheStepsInTheOrderTheyRan)
{
    makeChecker();
    offer("1.2.0", appTreeEntries("ParlendoAi", "1.2.0"));
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    // Gives the index of the first line that holds the text, or lines.size() if there is none. A
    // missing line therefore counts as later than any line present.
    const auto at = [this](const QString &text) {
        return std::find_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); })
               - lines.begin();
    };
    // The three texts report the finished download, the verified signature and the finished
    // unpacking. The comparisons rise strictly and end below lines.size(), so together they also
    // prove that all three lines exist.
    const qsizetype downloaded = at("下载完成"), verified = at("签名验证通过"), unpacked = at("解压完成，找到");
    EXPECT_LT(downloaded, verified) << lines.join('\n').toStdString();
    EXPECT_LT(verified, unpacked) << lines.join('\n').toStdString();
    EXPECT_LT(unpacked, lines.size()) << lines.join('\n').toStdString();

    // An archive that fails after its signature passed says both.
    lines.clear();
    // The extra entry points out of the unpack folder. The signature covers the archive with that
    // entry in it and passes, so it is the unpacking that has to refuse it.
    offer("1.3.0", appTreeEntries("ParlendoAi", "1.3.0") + QList{ZipEntry::file("../out", "x")});
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
    EXPECT_LT(at("签名验证通过"), at("解压失败")) << lines.join('\n').toStdString();
    EXPECT_LT(at("解压失败"), lines.size()) << lines.join('\n').toStdString();
}

// An odd version is no error here: the download has to succeed as usual. What matters is that the
// version does not lead to a stray path, since a NUL cannot be part of a file name and slashes
// with dots can climb out of a folder.
TEST_F(DownloadTest, AVersionHoldingNulOrSlashLeavesNothingInTheCache)
{
    makeChecker();
    const QString versions[] = {QStringLiteral("1.2.0") + QChar(0) + "x", "1.2.0/../../x"};
    for (const QString &version : versions) {
        SCOPED_TRACE(version.toStdString());
        const QString zip = path("odd.zip");
        ASSERT_TRUE(writeZip(zip, appTreeEntries("ParlendoAi", version)));
        serveArchive("/d/odd.zip", readFile(zip), signPrehashed(zip, keys.secretKey).toBase64());
        QString escaped = version;
        // A raw NUL is not allowed in JSON text, so it is sent as an escape that the decoder turns
        // back into the character. The copy is there because replace works in place.
        runCheck(answer(escaped.replace(QChar(0), "\\u0000"), "/d/odd.zip"));
        // Makes sure that the odd characters reached the checker. Had the text been cut at the
        // NUL, the rest would test a plain 1.2.0.
        ASSERT_EQ(checker->latestVersion(), version);
        downloadToEnd();
        EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
        EXPECT_TRUE(QDir(path("cache/updates")).isEmpty())
            << QDir(path("cache/updates")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',').toStdString();
        // Used as a name in cache/updates, 1.2.0/../../x would end up as cache/x, so the folder
        // above is listed as well.
        EXPECT_TRUE(QDir(path("cache")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{"updates"});
    }
}

TEST_F(DownloadTest, SignatureAndVersionFailuresEndFailedWithNoFolderLeft)
{
    makeChecker();
    const QString zip = path("a.zip");
    ASSERT_TRUE(writeZip(zip, appTreeEntries("app", "1.2.0")));
    const QByteArray archive = readFile(zip);
    const QString olderZip = path("older.zip");
    ASSERT_TRUE(writeZip(olderZip, appTreeEntries("app", "1.1.0")));
    struct Case {
        const char *name;
        QByteArray archive;
        std::optional<QByteArray> signatureText;  // none: the server has no signature file
        QString messageStart;
    };
    // The first signature is made with the right key, but over the archive itself instead of its
    // hash, and must not pass for the other form. In the last row archive and signature belong
    // together and the signature is good; the tree's 1.1.0 against the offered 1.2.0 is what stops
    // it.
    const Case cases[] = {
        {"pure Ed25519", archive, signPure(zip, keys.secretKey).toBase64(), "安全验证失败: 签名验证失败: "},
        {"malformed", archive, "c2lnbmF0dXJl", "安全验证失败: 签名验证失败: "},
        {"missing", archive, std::nullopt, "服务器返回 HTTP 404"},
        {"an older signed release replayed", readFile(olderZip), signPrehashed(olderZip, keys.secretKey).toBase64(),
         "安全验证失败: 版本不匹配"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.serveBytes("/d/x.zip", c.archive);
        // Routes last from row to row, so the missing case has to take away the signature that the
        // row before it served.
        if (c.signatureText)
            server.serveBytes("/d/x.zip.sig", *c.signatureText);
        else
            server.removeRoute("/d/x.zip.sig");
        runCheck(answer("1.2.0", "/d/x.zip"));
        downloadToEnd();
        ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
        EXPECT_TRUE(checker->failureMessage().startsWith(c.messageStart)) << checker->failureMessage().toStdString();
        // The one name allowed here is the installed tree itself; a second would be an unpack
        // folder left behind.
        EXPECT_EQ(besideInstall(), QStringList{"parlendo"});
        EXPECT_TRUE(QDir(path("cache/updates")).isEmpty());
    }
}

TEST_F(DownloadTest, AnswersThatAreNoArchiveFail)
{
    makeChecker();
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString message;
    };
    // The message quotes just the start of an odd body: of 1023 letters sent, 200 appear, after
    // the full byte count.
    const Case cases[] = {
        {"404", 404, "missing", "服务器返回 HTTP 404"},
        {"a body of 1023 bytes", 200, QByteArray(1023, 'e'), "下载内容异常 (1023 bytes): " + QString(200, 'e')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.serveStatus("/d/x.zip", c.status, c.body);
        // The signature request is answered in both rows, so the message expected below can come
        // only from the archive's own answer.
        server.serveBytes("/d/x.zip.sig", QByteArray(64, 's').toBase64());
        runCheck(answer("1.2.0", "/d/x.zip"));
        downloadToEnd();
        EXPECT_EQ(checker->failureMessage(), c.message);
        EXPECT_TRUE(QDir(path("cache/updates")).isEmpty());
    }
}

// The phase is read right after the call, with no turn of the event loop, so these checks have to
// be complete before downloadUpdate returns.
TEST_F(DownloadTest, UnfitInstallationsFailAtOnceWithoutARequest)
{
    struct Case {
        const char *name;
        // Runs before the checker is built and may alter the options, the tree on disk or both.
        std::function<void(AppUpdateChecker::Options &)> change;
    };
    const Case cases[] = {
        {"no key", [](AppUpdateChecker::Options &o) { o.publicKey.clear(); }},
        {"no marker", [this](AppUpdateChecker::Options &) { QFile::remove(prefix + "/.parlendoai-self-update"); }},
        {"a foreign file in the prefix",
         [this](AppUpdateChecker::Options &) { writeFile(prefix + "/lib/foreign.so", "x"); }},
        {"not under bin/", [this](AppUpdateChecker::Options &o) { o.executablePath = prefix + "/parlendoai"; }},
        {"a filesystem that cannot swap two folders in one step",
         [](AppUpdateChecker::Options &o) {
             // Plays a filesystem without the exchange. The text is that of EINVAL, which Linux
             // returns when a filesystem does not support this kind of rename.
             o.exchangePaths = [](const QString &, const QString &) {
                 return Result<void>(Error::make("exchange", "Invalid argument"));
             };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the row before did to the tree. The foreign file is no part of that tree, so
        // writing the tree again would not remove it and it is deleted on its own.
        writeInstalledTree(prefix, "1.0.0");
        QFile::remove(prefix + "/lib/foreign.so");
        AppUpdateChecker::Options o = options();
        c.change(o);
        makeChecker(o);
        // Set after the checker is built, and the English text is still expected: the message
        // follows the language in force when the failure happens.
        settings->setInterfaceLanguage(AppInterfaceLanguage::english);
        offer("1.2.0", appTreeEntries("app", "1.2.0"));
        // The check that made the offer has sent requests too. Without this the empty list below
        // would say nothing about the download.
        server.clearRequests();
        checker->downloadUpdate();
        EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::failed));
        EXPECT_EQ(checker->failureMessage(),
                  "This installation cannot update itself. Please download the new version in the browser.");
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(besideInstall(), QStringList{"parlendo"});
    }
}

// No check has run, so there is no address to download from. That has to end as a failed phase and
// not as a call that does nothing.
TEST_F(DownloadTest, NoDownloadAddressFails)
{
    makeChecker();
    checker->downloadUpdate();
    EXPECT_EQ(checker->phase(), AppUpdatePhase::failed("下载地址无效"));
}

TEST_F(DownloadTest, ProgressIsReportedAndADownloadUnderWayIsNotStartedTwice)
{
    makeChecker();
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    // Noise hardly compresses, so the archive stays at 200 KiB or more and arrives in at least 13
    // pieces of 16 KiB, enough for several progress reports.
    entries.append(ZipEntry::file("app/share/big.bin", noise(200 * 1024)));
    const QString zip = path("big.zip");
    ASSERT_TRUE(writeZip(zip, entries));
    server.serveSlowBody("/d/big.zip", readFile(zip), 16 * 1024, std::chrono::milliseconds(5));
    server.serveBytes("/d/big.zip.sig", signPrehashed(zip, keys.secretKey).toBase64());
    runCheck(answer("1.2.0", "/d/big.zip"));
    QList<double> progress;
    QObject::connect(checker.get(), &AppUpdateChecker::phaseChanged, [&] {
        // The signal also comes for other phases, whose progress would not belong in the list.
        if (checker->phase().is(AppUpdatePhase::Kind::downloading))
            progress.append(checker->progress());
    });
    checker->downloadUpdate();
    // Comes before the event loop has turned, while the first download has only just begun. The
    // single request counted below shows that it was ignored.
    checker->downloadUpdate();
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    EXPECT_EQ(server.requests("/d/big.zip").size(), 1);
    ASSERT_GT(progress.size(), 2);
    // Sorted lets a value repeat but not fall back, so the progress cannot jump backwards while it
    // is shown.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
}

// Records, as each reply ends, its read-buffer limit: the most of the body it holds unread.
class ReadBufferRecorder final : public QNetworkAccessManager {
public:
    QHash<QString, qint64> readBufferSizes;  // by path

protected:
    // QNetworkAccessManager sends its get and post calls through this virtual method, so replies
    // can be watched without any change to the checker.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
        // The limit is read at the end because the caller can set it only once it has the reply;
        // here it would still be Qt's default of 0. A later reply for the same path replaces the
        // earlier entry.
        connect(reply, &QNetworkReply::finished, this,
                [this, reply] { readBufferSizes.insert(reply->url().path(), reply->readBufferSize()); });
        return reply;
    }
};

TEST_F(DownloadTest, AnArchiveLargerThanTheReadBufferIsNeverHeldWholeInMemory)
{
    ReadBufferRecorder recorder;
    // Built by hand because the recorder has to be the checker's network manager.
    checker = std::make_unique<AppUpdateChecker>(recorder, scheduler, *settings, options());
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    // Three times the buffer, so an archive kept whole in memory would not fit under the limit
    // checked below.
    entries.append(ZipEntry::file("app/share/big.bin", noise(3 * AppUpdateChecker::kReadBufferSize)));
    offer("1.2.0", entries);
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded)) << checker->failureMessage().toStdString();
    // 0 would be no limit at all: Qt then keeps whatever the disk has not taken yet.
    const qint64 held = recorder.readBufferSizes.value("/d/Parlendo.zip");
    EXPECT_GT(held, 0);
    EXPECT_LE(held, AppUpdateChecker::kReadBufferSize);
}

TEST_F(DownloadTest, CancelMidBodyReturnsToIdleWithNothingLeft)
{
    makeChecker();
    const QString zip = path("a.zip");
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    entries.append(ZipEntry::file("app/share/big.bin", noise(300 * 1024)));
    ASSERT_TRUE(writeZip(zip, entries));
    // At least 75 pieces of 4 KiB, 20 ms apart, take about 1.5 s, which leaves time to cancel in
    // the middle.
    server.serveSlowBody("/d/slow.zip", readFile(zip), 4096, std::chrono::milliseconds(20));
    server.serveBytes("/d/slow.zip.sig", signPrehashed(zip, keys.secretKey).toBase64());
    runCheck(answer("1.2.0", "/d/slow.zip"));
    QSignalSpy phases(checker.get(), &AppUpdateChecker::phaseChanged);
    checker->downloadUpdate();
    // Waits for the first reported bytes, so that the cancel meets a body already under way and
    // there is something to clean up.
    while (checker->progress() == 0)
        ASSERT_TRUE(phases.wait(10000));
    checker->cancelUpdateDownload();
    // Everything from here is read without a turn of the event loop: the cancel has to reach idle
    // and remove its files before it returns.
    EXPECT_EQ(checker->phase(), AppUpdatePhase::idle());
    EXPECT_TRUE(QDir(path("cache/updates")).isEmpty());
    EXPECT_EQ(besideInstall(), QStringList{"parlendo"});
}

TEST_F(DownloadTest, ACancelledUnpackNeverReturnsAsReady)
{
    makeChecker();
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    // Thousands of small files draw out the unpacking, which gives the cancel a good chance to
    // land inside it.
    for (int i = 0; i < 3000; ++i)
        entries.append(ZipEntry::file(QStringLiteral("app/share/f%1").arg(i), "f"));
    offer("1.2.0", entries);
    // The cancel can set the phase while the worker is still writing, so the look beside the
    // installation has to wait for this signal.
    QSignalSpy ended(checker.get(), &AppUpdateChecker::preparationEnded);
    // The cancel comes on the event loop's next turn after the archive is complete: the worker is
    // unpacking then, or has just ended.
    setPrintSink([this](const QString &line) {
        // The cancel is queued because a direct call would enter the checker again from within its
        // own log message. With the checker as context, Qt drops the call if the checker is gone
        // by then.
        if (line.contains("下载完成"))
            QMetaObject::invokeMethod(
                checker.get(), [this] { checker->cancelUpdateDownload(); }, Qt::QueuedConnection);
    });
    checker->downloadUpdate();
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(checker->phase(), AppUpdatePhase::idle());
    EXPECT_EQ(besideInstall(), QStringList{"parlendo"});
}

TEST_F(DownloadTest, TheWholeDownloadHasADeadline)
{
    settings->setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    makeChecker();
    // 64 pieces of 1 KiB, 50 ms apart, take about 3.2 s of real time, so the body is still
    // arriving when the scheduler jumps ahead.
    server.serveSlowBody("/d/slow.zip", noise(64 * 1024), 1024, std::chrono::milliseconds(50));
    server.serveBytes("/d/slow.zip.sig", QByteArray(64, 's').toBase64());
    runCheck(answer("1.2.0", "/d/slow.zip"));
    QSignalSpy phases(checker.get(), &AppUpdateChecker::phaseChanged);
    checker->downloadUpdate();
    while (checker->progress() == 0)
        ASSERT_TRUE(phases.wait(10000));
    // The limit is 300 s for the download as a whole: at 299 s it still runs, and one second later
    // it has failed and its files are gone.
    scheduler.advance(std::chrono::seconds(299));
    EXPECT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloading));
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(checker->phase(), AppUpdatePhase::failed("下载超时，请重试。"));
    EXPECT_TRUE(QDir(path("cache/updates")).isEmpty());
}

// The same version is downloaded twice, and the second run gets a folder of its own. Two names
// beside each other at the end are the installed tree and that new folder, so the first one is
// gone.
TEST_F(DownloadTest, ANewDownloadRemovesEarlierOnes)
{
    makeChecker();
    offer("1.2.0", appTreeEntries("app", "1.2.0"));
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded));
    const QString first = checker->unpackFolder();
    downloadToEnd();
    ASSERT_TRUE(checker->phase().is(AppUpdatePhase::Kind::downloaded));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(besideInstall().size(), 2);
}

// Qt ends a stalled transfer as "Operation canceled"; the user cancelled nothing.
TEST_F(DownloadTest, AStalledDownloadSaysItTimedOut)
{
    struct Case {
        AppInterfaceLanguage language;
        QString message;
    };
    // Two languages show that the text follows the interface language and is not Qt's own error
    // string.
    const Case cases[] = {
        {AppInterfaceLanguage::english, "The download timed out. Please try again."},
        {AppInterfaceLanguage::german, "Zeitüberschreitung beim Herunterladen. Bitte versuche es erneut."},
    };
    AppUpdateChecker::Options o = options();
    // Short against the server's pause of 60 s, so no second piece can arrive first, and each row
    // is over soon after its first bytes.
    o.stallTimeout = std::chrono::milliseconds(300);
    makeChecker(o);
    // The first bytes, then nothing for a minute.
    server.serveSlowBody("/d/stalled.zip", noise(64 * 1024), 8 * 1024, std::chrono::seconds(60));
    server.serveBytes("/d/stalled.zip.sig", QByteArray(64, 's').toBase64());
    runCheck(answer("1.2.0", "/d/stalled.zip"));
    // One check serves both rows: a failed download keeps the address, so a retry needs no new
    // check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        settings->setInterfaceLanguage(c.language);
        downloadToEnd();
        EXPECT_EQ(checker->phase(), AppUpdatePhase::failed(c.message));
        EXPECT_TRUE(QDir(path("cache/updates")).isEmpty());
    }
}

}  // namespace
}  // namespace parlendo::test
