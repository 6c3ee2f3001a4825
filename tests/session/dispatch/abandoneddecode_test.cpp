// A SenseVoice decode that outlives its session's time-out, on the real service and the tiny
// fixed-output model: the next dictation is recognised while the timed-out decode still runs.
// The timed-out decode is held deterministically in its model load until the test releases it.
#include "dispatchharness.h"
#include "eventually.h"
#include "heldsensevoice.h"
#include "recognition/sensevoiceservice.h"
#include "sherpamodels.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace parlendo {
namespace {

class HeldSenseVoiceDispatch : public DispatchHarness {
protected:
    HeldSenseVoiceDispatch() : DispatchHarness(&engine), m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        static QTemporaryDir generated;
        static const Result<test::SherpaModels> models = test::generateSherpaModels(generated.path());
        if (!models) {
            ADD_FAILURE() << models.error().logText().toStdString();
            return;
        }
        const QDir folder(SenseVoiceService::modelDirectory());
        QFile::copy(models->senseVoiceModel, folder.filePath(QStringLiteral("model.int8.onnx")));
        QFile::copy(models->senseVoiceTokens, folder.filePath(QStringLiteral("tokens.txt")));
        test::g_loadGate.reset(1);
    }
    ~HeldSenseVoiceDispatch() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }
    // Before the engine goes: its worker must not stay held.
    void TearDown() override { test::g_loadGate.releaseAll(); }

    QTemporaryDir m_data;
    QByteArray m_previousDataHome;
    test::HeldSenseVoice engine;
};

TEST_F(HeldSenseVoiceDispatch, TheNextDictationIsRecognisedWhileTheTimedOutDecodeStillRuns)
{
    record(ASRProviderType::senseVoice, speech(10));
    ASSERT_TRUE(test::g_loadGate.waitEntered(1));
    scheduler.advance(LocalEngineDispatch::kSenseVoiceTimeout);
    EXPECT_TRUE(takeSessionEvents().contains(QStringLiteral("error: SenseVoice 识别超时")));

    const quint64 next = record(ASRProviderType::senseVoice, speech(10));
    ASSERT_TRUE(test::eventually([&] {
        scheduler.runDue();
        return !finalText.texts.empty();
    })) << "the next dictation waited for the timed-out decode";
    EXPECT_EQ(finalText.texts[0], std::make_pair(next, QStringLiteral("HELLO world")));
    EXPECT_TRUE(engine.hasAbandonedWorker()) << "the timed-out decode is still held";

    test::g_loadGate.release();
    ASSERT_TRUE(test::eventually([&] { return !engine.hasAbandonedWorker(); }));
    QCoreApplication::processEvents();
    scheduler.runDue();
    EXPECT_EQ(finalText.texts.size(), 1u) << "the timed-out decode's text goes nowhere";
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing) << "the next session carries on";
    EXPECT_TRUE(takeSessionEvents().filter(QStringLiteral("error:")).isEmpty());
}

}  // namespace
}  // namespace parlendo
