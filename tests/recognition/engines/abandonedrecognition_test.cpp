// A sherpa-onnx decode cannot be stopped: an abandoned one runs on by itself while the next
// recognition gets a worker and a recogniser of its own, and no more than one such worker is kept.
// The abandoned work is held up deterministically in its model load, which the test releases.
#include "awaitedanswer.h"
#include "enginetestsupport.h"
#include "heldsensevoice.h"

#include <QTest>

namespace parlendo::test {
namespace {

std::vector<float> second() { return std::vector<float>(16000, 0.05f); }

class AbandonedRecognitionTest : public EngineTest {
protected:
    explicit AbandonedRecognitionTest(int held) { g_loadGate.reset(held); }
    void SetUp() override { installSenseVoice(); }
    // Before the service goes: nothing may stay held, or its worker would never end.
    void TearDown() override { g_loadGate.releaseAll(); }
    int loadsPrinted() { return m_loads += int(takePrinted().filter(QStringLiteral("加载模型")).size()); }

    int m_loads = 0;
};

class OneHeldLoad : public AbandonedRecognitionTest {
protected:
    OneHeldLoad() : AbandonedRecognitionTest(1) {}
    HeldSenseVoice service;
};

TEST_F(OneHeldLoad, TheNextRecognitionAnswersWhileTheAbandonedOneStillRuns)
{
    AwaitedAnswer<Result<QString>> abandoned;
    service.transcribe(second(), abandoned.callback());
    ASSERT_TRUE(g_loadGate.waitEntered(1));
    service.abandonRecognitions();
    EXPECT_TRUE(service.hasAbandonedWorker());

    AwaitedAnswer<Result<QString>> next;
    service.transcribe(second(), next.callback());
    const std::optional<Result<QString>> &text = next.wait();
    ASSERT_TRUE(text && text->ok());
    EXPECT_EQ(text->value(), QStringLiteral("HELLO world"));
    EXPECT_TRUE(service.hasAbandonedWorker()) << "the abandoned recognition is still held in its load";
    EXPECT_FALSE(abandoned.hasAnswer());

    g_loadGate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.hasAbandonedWorker(); }, kAnswerTimeoutMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(abandoned.hasAnswer()) << "an abandoned recognition never answers";
    EXPECT_EQ(loadsPrinted(), 2);
    EXPECT_TRUE(service.isLoaded()) << "the next recognition's recogniser stays loaded";
}

TEST_F(OneHeldLoad, WithNothingRunningAbandoningKeepsTheWorkerAndItsRecogniser)
{
    AwaitedAnswer<Result<QString>> first;
    g_loadGate.release();
    service.transcribe(second(), first.callback());
    ASSERT_TRUE(first.wait() && first.wait()->ok());
    service.abandonRecognitions();
    EXPECT_FALSE(service.hasAbandonedWorker());
    EXPECT_TRUE(service.isLoaded());

    AwaitedAnswer<Result<QString>> next;
    service.transcribe(second(), next.callback());
    ASSERT_TRUE(next.wait() && next.wait()->ok());
    EXPECT_EQ(loadsPrinted(), 1);
}

class TwoHeldLoads : public AbandonedRecognitionTest {
protected:
    TwoHeldLoads() : AbandonedRecognitionTest(2) {}
    HeldSenseVoice service;
};

TEST_F(TwoHeldLoads, AtMostOneAbandonedWorkerIsKeptAndLaterWorkWaitsOnTheCurrentOne)
{
    AwaitedAnswer<Result<QString>> first;
    service.transcribe(second(), first.callback());
    ASSERT_TRUE(g_loadGate.waitEntered(1));
    service.abandonRecognitions();

    AwaitedAnswer<Result<QString>> secondOne;
    service.transcribe(second(), secondOne.callback());
    ASSERT_TRUE(g_loadGate.waitEntered(2));
    service.abandonRecognitions();  // the first is still running: no third worker

    AwaitedAnswer<Result<QString>> third;
    service.transcribe(second(), third.callback());
    g_loadGate.release();  // the first load
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.hasAbandonedWorker(); }, kAnswerTimeoutMs));
    EXPECT_FALSE(third.hasAnswer()) << "it waits behind the second, held on the current worker";

    g_loadGate.release();  // the second load
    const std::optional<Result<QString>> &text = third.wait();
    ASSERT_TRUE(text && text->ok());
    EXPECT_EQ(text->value(), QStringLiteral("HELLO world"));
    EXPECT_FALSE(first.hasAnswer());
    EXPECT_FALSE(secondOne.hasAnswer());
    EXPECT_EQ(loadsPrinted(), 2) << "never more than two recognisers";
}

}  // namespace
}  // namespace parlendo::test
