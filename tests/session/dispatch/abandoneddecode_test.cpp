// A SenseVoice decode that outlives its session's time-out, on the real service and the tiny
// fixed-output model: the next dictation is recognised while the timed-out decode still runs.
// The timed-out decode is held deterministically in its model load until the test releases it.
// A Qwen3-ASR recognition that outlives its time-out, held between its pieces: it stops there,
// and the next dictation does not wait for its remaining pieces.
#include "awaitedanswer.h"
#include "dispatchharness.h"
#include "heldqwen3asr.h"
#include "heldsensevoice.h"
#include "qwen3asrmodels.h"
#include "recognition/sensevoiceservice.h"
#include "session/dispatch/qwen3asrsessiontranscriber.h"
#include "sherpamodels.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return !finalText.texts.empty();
    }, test::kAnswerTimeoutMs)) << "the next dictation waited for the timed-out decode";
    EXPECT_EQ(finalText.texts[0], std::make_pair(next, QStringLiteral("HELLO world")));
    EXPECT_TRUE(engine.hasAbandonedWorker()) << "the timed-out decode is still held";

    test::g_loadGate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.hasAbandonedWorker(); }, test::kAnswerTimeoutMs));
    QCoreApplication::processEvents();
    scheduler.runDue();
    EXPECT_EQ(finalText.texts.size(), 1u) << "the timed-out decode's text goes nowhere";
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing) << "the next session carries on";
    EXPECT_TRUE(takeSessionEvents().filter(QStringLiteral("error:")).isEmpty());
}

class HeldQwen3ASRDispatch : public DispatchHarness {
protected:
    HeldQwen3ASRDispatch() : DispatchHarness(nullptr, &transcriber)
    {
        engineSettings.language = QStringLiteral("en-US");
        gate.reset(1);
    }
    ~HeldQwen3ASRDispatch() override { qputenv("XDG_DATA_HOME", m_previousDataHome); }

    // The service takes its model folder from the data folder when it is made.
    static QByteArray replaceDataHome(const QString &path)
    {
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", path.toLocal8Bit());
        return previous;
    }

    QTemporaryDir m_data;
    QByteArray m_previousDataHome = replaceDataHome(m_data.path());
    test::LoadGate gate;
    test::HeldPiecesQwen3ASR engine{gate};
    Qwen3ASRSessionTranscriber transcriber{engine, engineSettings};
};

TEST_F(HeldQwen3ASRDispatch, TheTimedOutRecognitionStopsAtItsNextPieceAndTheNextDictationGoesOn)
{
    const Result<void> model = test::generateQwen3ASRModel(Qwen3ASRService::defaultModelFolder());
    ASSERT_TRUE(model.ok()) << model.error().logText().toStdString();
    record(ASRProviderType::qwen3ASR, speech(25));  // 2.5 s: more than two pieces
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return engine.started().contains(1);
    }, test::kAnswerTimeoutMs));
    ASSERT_TRUE(gate.waitEntered(1));
    scheduler.advance(LocalEngineDispatch::kQwen3ASRTimeout);
    EXPECT_TRUE(takeSessionEvents().contains(QStringLiteral("error: Qwen3-ASR 识别超时")));

    const quint64 next = record(ASRProviderType::qwen3ASR, speech(10));
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return !finalText.texts.empty();
    }, test::kAnswerTimeoutMs));
    EXPECT_EQ(finalText.texts[0], std::make_pair(next, QStringLiteral("Hello world.")));
    EXPECT_EQ(engine.started(), (QList<size_t>{0, 1, 0})) << "the timed-out recognition decoded all its pieces";
    QCoreApplication::processEvents();
    scheduler.runDue();
    EXPECT_EQ(finalText.texts.size(), 1u) << "the timed-out recognition's text goes nowhere";
    EXPECT_TRUE(takeSessionEvents().filter(QStringLiteral("error:")).isEmpty());
}

}  // namespace
}  // namespace parlendo
