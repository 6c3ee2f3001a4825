// The check against the update server: the request, the status handling and what an answer sets.
#include "updatecheckertest.h"

#include <QSysInfo>

namespace parlendo::test {
namespace {

using CheckTest = UpdateCheckerTest;

TEST_F(CheckTest, RequestNamesVersionPlatformChannelAndLocale)
{
    struct Case {
        const char *name;
        bool developer;
        bool beta;
        AppInterfaceLanguage language;
        QStringList preferred;
        QString channel;
        QString locale;
    };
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
    makeChecker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->setDeveloperMode(c.developer);
        settings->setReceiveBetaUpdates(c.beta);
        settings->setInterfaceLanguage(c.language);
        setPreferredLanguagesProvider([c] { return c.preferred; });
        server.clearRequests();
        runCheck(R"({"update_available": false})");
        const QList<LoopbackHttpServer::Request> requests = server.requests("/api/app/check-update");
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(QString::fromUtf8(requests[0].target), "/api/app/check-update?current_version=1.0.0&platform=linux-"
                                                             + QSysInfo::buildCpuArchitecture()
                                                             + "&channel=" + c.channel + "&locale=" + c.locale);
    }
}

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
    };
    makeChecker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runCheck(answer("1.2.0", c.downloadUrl, "**new**", true));
        EXPECT_TRUE(checker->updateAvailable());
        EXPECT_TRUE(checker->isForceUpdate());
        EXPECT_EQ(checker->latestVersion(), "1.2.0");
        EXPECT_EQ(checker->releaseNotes(), "**new**");
        QString expected = c.expected;
        EXPECT_EQ(checker->downloadURL().toString(), expected.replace("{base}", server.baseUrl().toString()));
    }
}

TEST_F(CheckTest, AnAnswerWithoutLatestKeepsTheEarlierOffer)
{
    makeChecker();
    runCheck(answer("1.2.0", "/d/a.zip", "notes", true));
    runCheck(R"({"update_available": false, "is_force_update": null})");
    EXPECT_FALSE(checker->updateAvailable());
    EXPECT_FALSE(checker->isForceUpdate());
    EXPECT_EQ(checker->latestVersion(), "1.2.0");
    EXPECT_EQ(checker->releaseNotes(), "notes");
    EXPECT_EQ(checker->downloadURL().path(), "/d/a.zip");
}

TEST_F(CheckTest, FailedChecksChangeNothingAndOnlyTransportAndDecodingFailuresLog)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        int logLines;
    };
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

TEST_F(CheckTest, NoAnswerAtAllLogsOnce)
{
    AppUpdateChecker::Options o = options();
    o.baseUrl = "http://127.0.0.1:9";  // nothing listens there
    makeChecker(o);
    QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
    checker->checkForUpdates();
    ASSERT_TRUE(checking.wait(15000));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("[ParlendoAi] 检查更新失败: "));
}

TEST_F(CheckTest, ASecondCheckWhileOneRunsSendsNothing)
{
    makeChecker();
    server.serveStatus("/api/app/check-update", 200, R"({"update_available": false})");
    QSignalSpy checking(checker.get(), &AppUpdateChecker::isCheckingChanged);
    checker->checkForUpdates();
    checker->checkForUpdates();
    ASSERT_TRUE(checking.wait(10000));
    ASSERT_TRUE(checking.count() == 2 || checking.wait(10000));
    EXPECT_EQ(server.requests("/api/app/check-update").size(), 1);
}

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

}  // namespace
}  // namespace parlendo::test
