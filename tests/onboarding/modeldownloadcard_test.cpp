// A model card's failures: each kind of failure is told in a text of ours (a key into the
// interface's strings) with its code and detail in the log, and a model found on disk after a
// failure shows as downloaded only.
#include "core/log.h"
#include "correction/localllmdownloader.h"
#include "hub/modelhubclient.h"
#include "onboarding/modeldownloadcard.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// A card whose download ends as the test says, over a model that is on disk when `present` says.
struct ScriptedCard {
    ScriptedCard()
        : card(ModelDownloadCard::Backend{
              [this] { return present; },
              [this](ModelDownloadCard::Reports reports) { running = std::move(reports); },
              [] {},
              {},
          })
    {}
    void fail(const Error &error) { running.completed(Result<void>(error)); }

    bool present = false;
    ModelDownloadCard::Reports running;
    ModelDownloadCard card;
};

class ModelDownloadCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPrintSink([this](const QString &line) { printed << line; });
    }
    void TearDown() override { setPrintSink(nullptr); }

    QStringList printed;
};

TEST_F(ModelDownloadCardTest, EachFailureIsToldInATextOfOursWithItsDetailInTheLog)
{
    const struct {
        QString code;
        QString detail;
        const char *key;
    } cases[] = {
        {HubError::kNetwork, QStringLiteral("Host hf-mirror.com not found"), "onboarding.model.error.network"},
        {HubError::kRedirect, QStringLiteral("ftp://elsewhere"), "onboarding.model.error.network"},
        {HubError::kHttp, QStringLiteral("404 tokens.txt"), "onboarding.model.error.server"},
        {HubError::kIncomplete, QStringLiteral("10 of 20 bytes"), "onboarding.model.error.damaged"},
        {HubError::kInvalidFile, QStringLiteral("text/html answer"), "onboarding.model.error.damaged"},
        {HubError::kChecksum, QStringLiteral("model.onnx"), "onboarding.model.error.damaged"},
        {HubError::kFile, QStringLiteral("No space left on device"), "onboarding.model.error.disk"},
        {QString::fromLatin1(kDownloadBusyErrorCode), QStringLiteral("qwen2.5"), "onboarding.model.error.busy"},
        {QStringLiteral("something.new"), QStringLiteral("odd"), "onboarding.model.error.other"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        ScriptedCard scripted;
        scripted.card.download();
        scripted.fail(Error::make(c.code, c.detail, c.detail));
        EXPECT_FALSE(scripted.card.isDownloading());
        EXPECT_EQ(scripted.card.errorKey(), QLatin1String(c.key));
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_TRUE(printed.last().contains(c.code) && printed.last().contains(c.detail)) << qPrintable(printed.last());
    }
}

TEST_F(ModelDownloadCardTest, AModelFoundOnDiskAfterAFailureShowsAsDownloadedOnly)
{
    ScriptedCard scripted;
    scripted.card.download();
    scripted.fail(Error::make(HubError::kNetwork, QStringLiteral("Connection refused")));
    ASSERT_FALSE(scripted.card.errorKey().isEmpty());

    scripted.present = true;
    scripted.card.refreshPresence();
    EXPECT_TRUE(scripted.card.isReady());
    EXPECT_TRUE(scripted.card.errorKey().isEmpty());
    EXPECT_TRUE(scripted.card.status().isEmpty());
}

}  // namespace
}  // namespace parlendo
