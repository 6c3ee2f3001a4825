// The check against the update server: the request, the status handling and what an answer sets.
#include "updatecheckertest.h"

#include <QSysInfo>

#include <functional>

namespace parlendo::test {
namespace {

using CheckTest = UpdateCheckerTest;

// Runs update checks against a loopback HTTP server and compares what the checker holds
// afterwards. A test builds the checker, gives the server its answer, lets the check run and then
// reads the offer: availability, force flag, version, notes and address. That offer stays in the
// checker between checks, so several tests send a good answer first and then see what a second one
// replaced, kept or cleared. Log messages gather in a shared list, which has to be emptied before
// the answer whose messages are counted.
TEST_F(CheckTest, RequestNamesVersionPlatformChannelAndLocale)
{
    struct Case {
        const char *name;
        bool developer;
        bool beta;
        AppInterfaceLanguage language;
        // Takes the place of the languages the system reports, in order of preference. The rows
        // with a language of their own leave it empty.
        QStringList preferred;
        QString channel;
        QString locale;
    };
    // The last two rows follow the system. From pt-BR, fr-FR the first is passed over as
    // unsupported and the second is sent as plain fr, without its region; pt-BR alone falls back
    // to en.
    const Case cases[] = {
        {"stable", false, false, AppInterfaceLanguage::german, {}, "stable", "de"},
        {"beta", false, true, AppInterfaceLanguage::simplifiedChinese, {}, "beta", "zh-Hans"},
        {"developer wins over beta", true, true, AppInterfaceLanguage::english, {}, "dev", "en"},
        {"system: first supported",
         false,
         false,
         AppInterfaceLanguage::followSystem,
         {"pt-BR", "fr-FR"},
         "stable",
         "fr"},
        {"system: none supported", false, false, AppInterfaceLanguage::followSystem, {"pt-BR"}, "stable", "en"},
    };
    // One checker serves every row, so a request has to show the settings as they are at that
    // check, not as they were at construction.
    makeChecker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setDeveloperMode(c.developer);
        settings->setReceiveBetaUpdates(c.beta);
        settings->setInterfaceLanguage(c.language);
        // The row is captured by value: the provider stays set after this pass of the loop, when a
        // reference to the row would no longer be good.
        setPreferredLanguagesProvider([c] { return c.preferred; });
        // The server keeps the requests of earlier rows, and the count of one below is meant for
        // this row alone.
        server.clearRequests();
        runCheck(R"({"update_available": false})");
        const QList<LoopbackHttpServer::Request> requests = server.requests("/api/app/check-update");
        ASSERT_EQ(requests.size(), 1);
        // The whole target is compared, so the order of the parameters counts too. The
        // architecture is the one this test was built for, for example linux-x86_64.
        EXPECT_EQ(QString::fromUtf8(requests[0].target), "/api/app/check-update?current_version=1.0.0&platform=linux-"
                                                             + QSysInfo::buildCpuArchitecture()
                                                             + "&channel=" + c.channel + "&locale=" + c.locale);
    }
}

// The rows share one checker, so a refused address must also clear the one before it: after the
// https row the address ends empty, not at the old value. The offer itself stands in each row,
// even where its address was refused.
TEST_F(CheckTest, AnAnswerSetsTheOfferAndResolvesTheDownloadAddress)
{
    struct Case {
        const char *name;
        QString downloadUrl;
        QString expected;  // "{base}" stands for the server's origin
    };
    const Case cases[] = {
        {"relative without slash", "d/a.zip", "{base}/d/a.zip"},
        {"relative with slash", "/d/a.zip", "{base}/d/a.zip"},
        {"absolute", "https://cdn.example.com/a.zip?x=1", "https://cdn.example.com/a.zip?x=1"},
        {"does not parse", "http://exa mple.com/a.zip", ""},
        {"plain http elsewhere is refused", "http://cdn.example.com/a.zip", ""},
        {"plain http to another address is refused", "http://192.0.2.1/a.zip", ""},
    };
    makeChecker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runCheck(answer("1.2.0", c.downloadUrl, "**new**", true));
        EXPECT_TRUE(checker->updateAvailable());
        EXPECT_TRUE(checker->isForceUpdate());
        EXPECT_EQ(checker->latestVersion(), "1.2.0");
        EXPECT_EQ(checker->releaseNotes(), "**new**");
        // QString::replace works in place and the row is const, hence the copy. A refused row
        // stays an empty string, which is also what an empty QUrl prints.
        QString expected = c.expected;
        EXPECT_EQ(checker->downloadURL().toString(), expected.replace("{base}", server.baseUrl().toString()));
    }
}

// The second answer has no latest object, so version, notes and address have nothing to replace
// them. The two flags do follow it, and a null force flag counts as false.
TEST_F(CheckTest, AnAnswerWithoutLatestKeepsTheEarlierOffer)
{
    makeChecker();
    // Force is true here, so the false expected below comes from the second answer and not from a
    // new checker's starting value.
    runCheck(answer("1.2.0", "/d/a.zip", "notes", true));
    runCheck(R"({"update_available": false, "is_force_update": null})");
    EXPECT_FALSE(checker->updateAvailable());
    EXPECT_FALSE(checker->isForceUpdate());
    EXPECT_EQ(checker->latestVersion(), "1.2.0");
    EXPECT_EQ(checker->releaseNotes(), "notes");
    EXPECT_EQ(checker->downloadURL().path(), "/d/a.zip");
}

// The offer of 1.2.0 is made once before the loop and has to survive each row. A status other than
// 200 is passed over in silence even with a good body: the 500 row carries 9.9.9, which must
// neither be taken over nor logged.
TEST_F(CheckTest, FailedChecksChangeNothingAndOnlyTransportAndDecodingFailuresLog)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        int logLines;
    };
    // The first undecodable body lacks the download address and the notes. The second has both,
    // but its channel is a number: a wrong type fails the whole answer even in a key whose value
    // goes unused.
    const Case cases[] = {
        {"204", 204, {}, 0},
        {"304", 304, {}, 0},
        {"500 with a valid body", 500, answer("9.9.9", "/x"), 0},
        {"200 undecodable", 200, R"({"update_available": true, "latest": {"version": "9"}})", 1},
        {"200 wrong type in an ignored key", 200,
         R"({"update_available": true, "latest": {"version": "9", "download_url": "/x", "release_notes": "",
            "channel": 3}})",
         1},
    };
    makeChecker();
    runCheck(answer("1.2.0", "/d/a.zip"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // Attached after the good check, so the signal for 1.2.0 is not counted; a new spy for
        // each row starts from zero.
        QSignalSpy offered(checker.get(), &AppUpdateChecker::latestVersionChanged);
        runCheck(c.body, c.status);
        EXPECT_EQ(offered.count(), 0);
        EXPECT_EQ(checker->latestVersion(), "1.2.0");
        EXPECT_EQ(lines.size(), c.logLines) << lines.join('\n').toStdString();
        if (c.logLines) {
            EXPECT_TRUE(lines[0].startsWith("[ParlendoAi] 检查更新失败: "));
        }
    }
}

// A refused connection gives no status at all. The check still has to end, which the signal shows,
// and leave one line in the log.
TEST_F(CheckTest, NoAnswerAtAllLogsOnce)
{
    AppUpdateChecker::Options o = options();
    o.baseUrl = "http://127.0.0.1:9";  // nothing listens there
    makeChecker(o);
    QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
    checker->checkForUpdates();
    // QSignalSpy::wait looks for a signal sent while it waits, so one already sent inside
    // checkForUpdates does not end it.
    ASSERT_TRUE(checking.wait(15000));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[ParlendoAi] 检查更新失败: "));
}

// The two calls follow each other without a turn of the event loop, so no answer can have been
// handled in between. One request in total means the second call was dropped, not queued for
// later.
TEST_F(CheckTest, ASecondCheckWhileOneRunsSendsNothing)
{
    makeChecker();
    server.serveStatus("/api/app/check-update", 200, R"({"update_available": false})");
    QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
    checker->checkForUpdates();
    checker->checkForUpdates();
    ASSERT_TRUE(checking.wait(10000));
    // The flag changes twice, on and off. The count is read first because a wait begun after both
    // changes would sit out its ten seconds and fail.
    ASSERT_TRUE(checking.count() == 2 || checking.wait(10000));
    EXPECT_EQ(server.requests("/api/app/check-update").size(), 1);
}

// An empty base address switches the check off. That is no failure: the checking flag does not
// even flicker, so the signal count stays at zero.
TEST_F(CheckTest, WithoutAServerNothingIsAskedOrLogged)
{
    AppUpdateChecker::Options o = options();
    o.baseUrl.clear();
    makeChecker(o);
    QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
    checker->checkForUpdates();
    EXPECT_FALSE(checker->isChecking());
    EXPECT_EQ(checking.count(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

// The spies are attached after the first answer, which did change the values. Counts cannot be
// negative, so a sum of zero means that each of the five signals stayed silent.
TEST_F(CheckTest, TheSameAnswerAgainNotifiesNoObserver)
{
    makeChecker();
    runCheck(answer("1.2.0", "/d/a.zip", "notes", true));
    QSignalSpy available(checker.get(), &AppUpdateChecker::updateAvailableChanged);
    QSignalSpy force(checker.get(), &AppUpdateChecker::isForceUpdateChanged);
    QSignalSpy version(checker.get(), &AppUpdateChecker::latestVersionChanged);
    QSignalSpy notes(checker.get(), &AppUpdateChecker::releaseNotesChanged);
    QSignalSpy url(checker.get(), &AppUpdateChecker::downloadURLChanged);
    runCheck(answer("1.2.0", "/d/a.zip", "notes", true));
    EXPECT_EQ(available.count() + force.count() + version.count() + notes.count() + url.count(), 0);
}

// The count of opened addresses goes 0, 1, 1: no address yet, a usable one, then one with the
// scheme httpx. A test for a leading "http" would let that last one through, so the scheme has to
// match as a whole.
TEST_F(CheckTest, TheDownloadPageOpensOnlyWebAddresses)
{
    makeChecker();
    checker->openDownloadPage();
    EXPECT_TRUE(openedUrls.isEmpty());
    runCheck(answer("1.2.0", "/d/a.zip"));
    checker->openDownloadPage();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].path(), "/d/a.zip");
    runCheck(answer("1.2.0", "httpx:/etc/passwd"));
    checker->openDownloadPage();
    EXPECT_EQ(openedUrls.size(), 1);
}

TEST_F(CheckTest, PlainHttpDownloadsAreRefusedUnlessTheOptionsAllowTheLoopbackServer)
{
    AppUpdateChecker::Options o = options();
    // With this off, even the server that answered the check may not name a plain http download on
    // itself.
    o.allowLoopbackHttp = false;
    makeChecker(o);
    runCheck(answer("1.2.0", "/d/a.zip"));
    // An available update can thus come with an empty address, and callers have to cope with that
    // pair.
    EXPECT_TRUE(checker->updateAvailable());
    EXPECT_TRUE(checker->downloadURL().isEmpty());
    EXPECT_TRUE(lines.join('\n').contains("拒绝非 https 下载地址: " + server.baseUrl().toString() + "/d/a.zip"))
        << lines.join('\n').toStdString();
    // The phase is read with no turn of the event loop in between, so the failure has to be set
    // inside the call, before the signature is asked for.
    checker->downloadUpdate();
    EXPECT_EQ(checker->phase(), AppUpdatePhase::failed("下载地址无效"));
    EXPECT_TRUE(server.requests("/d/a.zip.sig").isEmpty());
}

// A compromised server must not roll users back: the running build is 1.0.0.
TEST_F(CheckTest, ALatestReleaseNotNewerThanTheRunningOneOffersNothing)
{
    struct Case {
        const char *name;
        QString version;
        bool refused;
    };
    const Case cases[] = {
        {"older", "0.9.9", true},
        {"the same", "1.0.0", true},
        {"the same, written longer", "1.0.0.0", true},
        {"newer", "1.0.1", false},
        {"newer major", "2", false},
    };
    makeChecker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the same known offer back before each row, with values that differ from the row's
        // own. It also shows what the comparison is made with: 1.0.1 is accepted after 1.5.0,
        // because the running 1.0.0 counts and not the earlier offer.
        runCheck(answer("1.5.0", "/d/good.zip", "good notes", false));
        lines.clear();
        runCheck(answer(c.version, "/d/offered.zip", "offered notes", true));
        // A refused release turns availability off, though 1.5.0 had turned it on, while the
        // version, notes and address of 1.5.0 stay.
        EXPECT_EQ(checker->updateAvailable(), !c.refused);
        EXPECT_EQ(checker->isForceUpdate(), !c.refused);
        EXPECT_EQ(checker->latestVersion(), c.refused ? "1.5.0" : c.version);
        EXPECT_EQ(checker->releaseNotes(), c.refused ? "good notes" : "offered notes");
        EXPECT_EQ(checker->downloadURL().path(), c.refused ? "/d/good.zip" : "/d/offered.zip");
        EXPECT_EQ(lines.join('\n').contains("拒绝版本 " + c.version + ": 不比当前版本 1.0.0 新"), c.refused)
            << lines.join('\n').toStdString();
    }
    // A server that offers nothing may name the running release without a word in the log.
    lines.clear();
    runCheck(R"({"update_available": false, "latest": {"version": "1.0.0", "download_url": "/d/x.zip",
        "release_notes": ""}})");
    EXPECT_FALSE(checker->updateAvailable());
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

TEST_F(CheckTest, AnAnswerOverOneMebibyteIsRefusedWithoutBeingReadWhole)
{
    const qint64 limit = AppUpdateChecker::kMaxCheckAnswerBytes;
    const QByteArray offer = answer("1.2.0", "/d/a.zip");
    // JSON allows spaces in front, so the padded answer still decodes to the same offer and its
    // size alone decides. The size asked for must not be below the offer's own length.
    const auto padded = [&](qint64 size) { return QByteArray(size - offer.size(), ' ') + offer; };
    struct Case {
        const char *name;
        // The rows share one route, so an answer is put in place when its row's turn comes, not
        // while the table is built.
        std::function<void()> serve;
        bool refused;
    };
    const QString route = "/api/app/check-update";
    const Case cases[] = {
        {"exactly the limit", [&] { server.serveBytes(route, padded(limit), "application/json"); }, false},
        {"one byte more, announced", [&] { server.serveBytes(route, padded(limit + 1), "application/json"); }, true},
        {"one byte more, no length", [&] { server.serveWithoutLength(route, padded(limit + 1)); }, true},
        // Sent whole, this one would take 25 s, far past the check's wait.
        {"64 MiB, slowly",
         [&] { server.serveSlowBody(route, padded(64 * limit), 256 * 1024, std::chrono::milliseconds(100)); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new checker has no offer yet, so availability below shows this row's outcome and not
        // that of the row before.
        makeChecker();
        lines.clear();
        c.serve();
        QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
        checker->checkForUpdates();
        // In the slow row four pieces of 256 KiB make exactly 1 MiB and the fifth goes over, about
        // half a second in. Reading all 256 pieces would outlast this wait.
        ASSERT_TRUE(checking.wait(10000));
        ASSERT_FALSE(checker->isChecking());
        EXPECT_EQ(checker->updateAvailable(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(lines, QStringList{"[ParlendoAi] 检查更新失败: 应答超过 1048576 字节"});
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        }
    }
}

// The views convert and lay out the notes on the GUI thread: a server cannot hand them a book.
TEST_F(CheckTest, LongReleaseNotesAreCutAtACharacterBoundary)
{
    const qsizetype limit = AppUpdateChecker::kMaxReleaseNotesChars;
    const QString emoji = QStringLiteral("\U0001F680");  // two UTF-16 units
    struct Case {
        const char *name;
        QString notes;
        QString kept;
    };
    // The limit counts UTF-16 units, and the ellipsis comes on top of it. In the last row the
    // emoji takes the units at limit - 1 and limit, so a cut at the limit would leave half a pair;
    // the cut moves back by one and limit - 1 letters remain.
    const Case cases[] = {
        {"at the limit", QString(limit, 'a'), QString(limit, 'a')},
        {"longer", QString(limit + 5000, 'b'), QString(limit, 'b') + QChar(0x2026)},
        {"a pair across the limit", QString(limit - 1, 'c') + emoji + "d", QString(limit - 1, 'c') + QChar(0x2026)},
    };
    makeChecker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runCheck(answer("1.2.0", "/d/a.zip", c.notes));
        EXPECT_EQ(checker->releaseNotes(), c.kept);
    }
}

}  // namespace
}  // namespace parlendo::test
