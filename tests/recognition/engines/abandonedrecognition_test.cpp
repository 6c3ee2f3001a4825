// A sherpa-onnx decode cannot be stopped: an abandoned one runs on by itself while the next
// recognition gets a worker and a recogniser of its own, and no more than one such worker is kept.
// The abandoned work is held up deterministically in its model load, which the test releases.
#include "awaitedanswer.h"
#include "enginetestsupport.h"
#include "recognition/offlinerecognizerservice.h"
#include "recognition/sensevoiceservice.h"

#include <QTest>

#include <condition_variable>
#include <mutex>

namespace parlendo::test {
namespace {

// The first `held` loads wait in the model configuration until the test releases them one by one.
struct LoadGate {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    int entered = 0;
    int released = 0;

    void pass()
    {
        std::unique_lock lock(mutex);
        const int mine = ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return mine > held || mine <= released; });
    }
    bool waitEntered(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kAnswerTimeoutMs), [&] { return entered >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        changed.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(mutex);
        released = held;
        changed.notify_all();
    }
};

LoadGate g_gate;

void configureHeld(SherpaOnnxOfflineModelConfig &config, const char *modelPath, const char *language)
{
    g_gate.pass();
    config.sense_voice.model = modelPath;
    config.sense_voice.language = language;
    config.sense_voice.use_itn = 1;
}

class HeldSenseVoice final : public OfflineRecognizerService {
public:
    HeldSenseVoice()
        : OfflineRecognizerService({QStringLiteral("SenseVoice"), QStringLiteral("sensevoice"), true, &configureHeld},
                                   nullptr)
    {}

protected:
    QString currentLanguage() const override { return QStringLiteral("zh"); }
};

std::vector<float> second() { return std::vector<float>(16000, 0.05f); }

class AbandonedRecognitionTest : public EngineTest {
protected:
    explicit AbandonedRecognitionTest(int held)
    {
        std::lock_guard lock(g_gate.mutex);
        g_gate.held = held;
        g_gate.entered = 0;
        g_gate.released = 0;
    }
    void SetUp() override { installSenseVoice(); }
    // Before the service goes: nothing may stay held, or its worker would never end.
    void TearDown() override { g_gate.releaseAll(); }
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
    ASSERT_TRUE(g_gate.waitEntered(1));
    service.abandonRecognitions();
    EXPECT_TRUE(service.hasAbandonedWorker());

    AwaitedAnswer<Result<QString>> next;
    service.transcribe(second(), next.callback());
    const std::optional<Result<QString>> &text = next.wait();
    ASSERT_TRUE(text && text->ok());
    EXPECT_EQ(text->value(), QStringLiteral("HELLO world"));
    EXPECT_TRUE(service.hasAbandonedWorker()) << "the abandoned recognition is still held in its load";
    EXPECT_FALSE(abandoned.hasAnswer());

    g_gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!service.hasAbandonedWorker(), kAnswerTimeoutMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(abandoned.hasAnswer()) << "an abandoned recognition never answers";
    EXPECT_EQ(loadsPrinted(), 2);
    EXPECT_TRUE(service.isLoaded()) << "the next recognition's recogniser stays loaded";
}

TEST_F(OneHeldLoad, WithNothingRunningAbandoningKeepsTheWorkerAndItsRecogniser)
{
    AwaitedAnswer<Result<QString>> first;
    g_gate.release();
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
    ASSERT_TRUE(g_gate.waitEntered(1));
    service.abandonRecognitions();

    AwaitedAnswer<Result<QString>> secondOne;
    service.transcribe(second(), secondOne.callback());
    ASSERT_TRUE(g_gate.waitEntered(2));
    service.abandonRecognitions();  // the first is still running: no third worker

    AwaitedAnswer<Result<QString>> third;
    service.transcribe(second(), third.callback());
    g_gate.release();  // the first load
    QTRY_VERIFY_WITH_TIMEOUT(!service.hasAbandonedWorker(), kAnswerTimeoutMs);
    EXPECT_FALSE(third.hasAnswer()) << "it waits behind the second, held on the current worker";

    g_gate.release();  // the second load
    const std::optional<Result<QString>> &text = third.wait();
    ASSERT_TRUE(text && text->ok());
    EXPECT_EQ(text->value(), QStringLiteral("HELLO world"));
    EXPECT_FALSE(first.hasAnswer());
    EXPECT_FALSE(secondOne.hasAnswer());
    EXPECT_EQ(loadsPrinted(), 2) << "never more than two recognisers";
}

}  // namespace
}  // namespace parlendo::test
