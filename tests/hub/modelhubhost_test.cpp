/*
 * Checks how the hub's base address is chosen between the main site and a mirror, and how that
 * choice affects built addresses. A ModelHubHostProbe asks the main site for /api/whoami-v2 and
 * reports its decision through decided(); resolveHubHost() starts such a probe and applies the
 * answer to later hubURL() and rewriteHubURL() calls. The tests stage the main site with a
 * loopback server and compare the log lines gathered in lines. A final test covers where the
 * access token comes from.
 */
#include "hub/modelhubhost.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"

#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace parlendo::test {
namespace {

class ModelHubHostTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(m_main.isListening());
        setHubMainSiteBaseURL(m_main.baseUrl().toString());
    }

    // Runs a bare probe and returns the address it decided on, or an empty string if it never
    // decided. The 5000 ms wait is longer than the default 2000 ms timeout, so the probe's own
    // timeout ends first.
    QString probe(int timeoutMs = 2000)
    {
        ModelHubHostProbe probe(timeoutMs);
        QSignalSpy decided(&probe, &ModelHubHostProbe::decided);
        probe.start();
        EXPECT_TRUE(decided.wait(5000));
        return decided.isEmpty() ? QString() : decided.first().first().toString();
    }

    LoopbackHttpServer m_main;
};

TEST_F(ModelHubHostTest, StatusClassesChooseTheHostSilently)
{
    struct Case {
        int status;
        bool mainSite;
    };
    // A 4xx answer still proves the main site can be reached, so the switch to the mirror lies
    // between 499 and 500.
    for (const Case c :
         {Case{200, true}, Case{401, true}, Case{404, true}, Case{499, true}, Case{500, false}, Case{503, false}}) {
        SCOPED_TRACE(c.status);
        m_main.serveStatus(QStringLiteral("/api/whoami-v2"), c.status);
        EXPECT_EQ(probe(), c.mainSite ? hubMainSiteBaseURL() : hubMirrorBaseURL());
        EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    }
    const auto requests = m_main.requests(QStringLiteral("/api/whoami-v2"));
    ASSERT_FALSE(requests.isEmpty());
    // The probe asks for headers alone and sends no access token.
    EXPECT_EQ(requests.first().method, "HEAD");
    EXPECT_TRUE(requests.first().header("Authorization").isEmpty());
}

TEST_F(ModelHubHostTest, SilentMainSiteTimesOutToTheMirrorWithTheFailureLine)
{
    SilentServer silent;
    setHubMainSiteBaseURL(silent.baseUrl());
    // The server accepts no request with an answer, so the 150 ms timeout decides, and the
    // fallback is logged once.
    EXPECT_EQ(probe(150), hubMirrorBaseURL());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), QStringLiteral("[HFHost] 主站探测失败: 请求超时，使用镜像"));
}

TEST_F(ModelHubHostTest, UnreachableMainSiteChoosesTheMirrorWithTheFailureLine)
{
    setHubMainSiteBaseURL(QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(probe(), hubMirrorBaseURL());
    ASSERT_EQ(lines.size(), 1);
    // The reason in the middle is the network error's text, which can vary, so the fixed start and
    // end of the line are checked.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[HFHost] 主站探测失败: ")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("，使用镜像")));
}

TEST_F(ModelHubHostTest, AddressesUseTheMainSiteUntilTheProbeAnswers)
{
    m_main.serveStatus(QStringLiteral("/api/whoami-v2"), 503);
    const QString built = hubMainSiteBaseURL() + QStringLiteral("/r/resolve/main/a.bin");
    ModelHubHostProbe *running = resolveHubHost(2000);
    QSignalSpy decided(running, &ModelHubHostProbe::decided);
    // Nothing waits for the probe: until it answers, every address goes to the main site.
    EXPECT_EQ(rewriteHubURL(built), built);
    EXPECT_EQ(hubURL(QStringLiteral("/x")), hubMainSiteBaseURL() + QStringLiteral("/x"));
    // The event loop runs inside this wait, so the checks above were made before the probe's
    // answer could be handled.
    ASSERT_TRUE(decided.wait(5000));
    EXPECT_EQ(rewriteHubURL(built), hubMirrorBaseURL() + QStringLiteral("/r/resolve/main/a.bin"));
    // resolveHubHost() logs the selected address, which the bare probe in probe() does not.
    EXPECT_EQ(lines, QStringList{QStringLiteral("[HFHost] 选定: ") + hubMirrorBaseURL()});
}

TEST_F(ModelHubHostTest, AProbeGoesWithItsOwnerAndLeavesTheChoiceToTheNextOne)
{
    m_main.serveStatus(QStringLiteral("/api/whoami-v2"), 503);
    auto owner = std::make_unique<QObject>();
    // QPointer turns null when its object is destroyed, which shows that deleting the owner
    // deleted the probe.
    const QPointer<ModelHubHostProbe> owned = resolveHubHost(2000, owner.get());
    owner.reset();
    EXPECT_TRUE(owned.isNull());

    // Had the first probe still counted, its 503 would have selected the mirror; the new answer
    // selects the main site.
    m_main.serveStatus(QStringLiteral("/api/whoami-v2"), 200);
    QSignalSpy decided(resolveHubHost(2000), &ModelHubHostProbe::decided);
    ASSERT_TRUE(decided.wait(5000));
    EXPECT_EQ(currentHubBaseURL(), hubMainSiteBaseURL());
    EXPECT_EQ(lines, QStringList{QStringLiteral("[HFHost] 选定: ") + hubMainSiteBaseURL()});
}

TEST_F(ModelHubHostTest, RewriteLeavesOtherAddressesAlone)
{
    // Sets the choice directly, so no probe is needed.
    setSelectedHubBaseURL(hubMirrorBaseURL());
    const QString onMirror = hubMirrorBaseURL() + QStringLiteral("/a/b");
    const QString elsewhere = QStringLiteral("https://example.org/a/b");
    EXPECT_EQ(rewriteHubURL(onMirror), onMirror);
    EXPECT_EQ(rewriteHubURL(elsewhere), elsewhere);
    setSelectedHubBaseURL(hubMainSiteBaseURL());
    const QString onMain = hubMainSiteBaseURL() + QStringLiteral("/a/b");
    EXPECT_EQ(rewriteHubURL(onMain), onMain);
}

}  // namespace
}  // namespace parlendo::test

namespace parlendo::test {
namespace {

TEST_F(HubTest, AccessTokenFromTheEnvironmentFirstEvenWhenEmpty)
{
    setHubAccessTokenSetting(QStringLiteral("from settings"));
    EXPECT_EQ(hubAccessToken(), QStringLiteral("from settings"));
    qputenv("HF_TOKEN", "from environment");
    EXPECT_EQ(hubAccessToken(), QStringLiteral("from environment"));
    // An empty variable still counts as set and yields an empty token, hiding the one from the
    // settings.
    qputenv("HF_TOKEN", "");
    EXPECT_EQ(hubAccessToken(), QString());
    // The environment is shared by the whole process, so the variable is removed before other
    // tests run.
    qunsetenv("HF_TOKEN");
}

}  // namespace
}  // namespace parlendo::test
