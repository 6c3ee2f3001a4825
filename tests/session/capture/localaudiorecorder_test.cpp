/*
 * Drives LocalAudioRecorder on a fake sound system, both directly and as the audio source of a
 * VoiceInputSessionController, and checks device set-up, silence detection, diagnostic figures and
 * the ways a recording can fail or end. Buffers go from the fake into the recorder, and its
 * reports come back through the event queue, so events must be processed before they are checked.
 * Time is virtual and moves when a test advances the scheduler, which makes the silence limits
 * exact to the millisecond. Controller callbacks collect in events, log lines in printed.
 */
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/audio/fake/fakeaudiosystem.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "qstringprinting.h"
#include "session/capture/audiocapturesettings.h"
#include "session/capture/audioinputmanager.h"
#include "session/capture/audiotapdiagstats.h"
#include "session/capture/localaudiorecorder.h"
#include "session/context/appnotifier.h"
#include "session/fake/fakesessionports.h"
#include "session/voiceinputsessioncontroller.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace parlendo {
namespace {

using namespace std::chrono_literals;

struct TestCaptureSettings final : AudioCaptureSettings {
    QString inputDeviceUID() const override { return uid; }
    ASRProviderType provider() const override { return ASRProviderType::senseVoice; }
    bool vadEnabled() const override { return vad; }
    QString uid = QStringLiteral("default");
    bool vad = true;
};

constexpr quint32 kMic = 2;

// A constant signal has a root mean square equal to its size, so the value given here is also the
// level the recorder measures.
AudioBuffer constant(float value, size_t frames = 4096) { return AudioBuffer::mono(std::vector<float>(frames, value)); }

// The recorder on a fake sound system, inside a session controller wired to doubles.
class LocalAudioRecorderTest : public ::testing::Test {
protected:
    LocalAudioRecorderTest()
    {
        setPrintSink([this](const QString &line) { printed << line; });
        audio.devices = {{kMic, QStringLiteral("mic"), QStringLiteral("Microphone"), 1, 44100, false}};
        audio.defaultId = kMic;
        audio.volumes[{kMic, 0}] = {0.5f, true};
        // The capture format has 2 channels while the device entry above has 1; the "ch=2"
        // expected in the log comes from here.
        audio.deviceFormat = AudioDeviceFormat{44100, 2};
        controller.onStateChanged = [this](const QString &s) { events << QStringLiteral("state: ") + s; };
        // Empty messages are dropped, so a filter on "error: " finds only reports that carry text.
        controller.onError = [this](const QString &s) {
            if (!s.isEmpty())
                events << QStringLiteral("error: ") + s;
        };
        controller.onLog = [this](const QString &s) { events << QStringLiteral("log: ") + s; };
        accessibility.setTrusted(true);
        controller.registerSystemObservers();
    }
    ~LocalAudioRecorderTest() override { setPrintSink(nullptr); }

    // Hands over a buffer after `after` of virtual time, then lets queued reports arrive.
    void deliver(const AudioBuffer &buffer, std::chrono::milliseconds after = 0ms)
    {
        // Time moves first, so the buffer is handled at the new time and `after` is its distance
        // from the previous buffer.
        scheduler.advance(after);
        ASSERT_TRUE(audio.deliver(buffer));
        QCoreApplication::processEvents();
    }
    // QStringList::filter matches anywhere in an entry, not only at its start, which is why "VAD"
    // finds "log: VAD: ...".
    QStringList matching(const QString &prefix) const { return events.filter(prefix); }

    FakeAudioSystem audio;
    TestCaptureSettings captureSettings;
    FakeScheduler scheduler;
    FakePermissionGrants grants;
    // Declaration order is build order here: the manager takes audio, the recorder takes both, and
    // the controller takes the recorder, so none may move above what it is given.
    AudioInputManager devices{audio, captureSettings};
    LocalAudioRecorder recorder{audio, devices, captureSettings, grants, scheduler};

    FakeSessionSettings settings;
    FakeModifierKeySource keys;
    FakeAccessibility accessibility;
    FakeSleepNotifier sleep;
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch dispatch;
    RecordingFinalTextPipeline finalText;
    RecordingIndicatorRouter indicators;
    FakeSceneDetector scenes;
    FakeAccessibilityGuide guide;
    AppNotifier notifier;
    VoiceInputSessionController controller{SessionServices{settings, scheduler, keys, accessibility, sleep, recorder,
                                                           systemSpeech, dispatch, finalText, indicators, scenes,
                                                           grants, guide, notifier}};
    QStringList events;
    QStringList printed;
};

TEST_F(LocalAudioRecorderTest, StartPreparesTheDeviceAndRecordsAtItsNominalRate)
{
    controller.startSession();
    EXPECT_TRUE(recorder.isRunning());
    // The setting "default" has been resolved to the id of the system's default device before the
    // capture starts.
    EXPECT_EQ(audio.captureDeviceChoices, std::vector<quint32>{kMic});
    EXPECT_EQ(audio.captureRate, 44100.0);
    EXPECT_EQ(recorder.currentSampleRate(), 44100.0);
    EXPECT_EQ(
        printed.filter(QStringLiteral("AudioDiag")),
        (QStringList{QStringLiteral("[ParlendoAi][AudioDiag] micAuth=authorized deviceUID=default provider=SenseVoice"),
                     QStringLiteral("[ParlendoAi][AudioDiag] aligned nodeFormat sr=44100.0 ch=2 | tap sr=44100.0")}));
    EXPECT_TRUE(printed.contains(QStringLiteral("[ParlendoAi] kickInputDevice: element=0 vol=0.5→0.499→0.5")));
    EXPECT_EQ(matching(QStringLiteral("log: whisper:")),
              QStringList{QStringLiteral("log: whisper: recording started (sr=44100.0)")});
}

TEST_F(LocalAudioRecorderTest, WithoutANominalRateItRecordsAt48k)
{
    // AudioInputManager reports a rate of 0 as no value, and the recorder then falls back to
    // 48000, although the fake's capture format still says 44100.
    audio.devices[0].nominalRate = 0;
    ASSERT_TRUE(recorder.start().ok());
    EXPECT_EQ(audio.captureRate, 48000.0);
    EXPECT_EQ(recorder.currentSampleRate(), 48000.0);
}

TEST_F(LocalAudioRecorderTest, TheFirstBufferMovesTheSessionToRecordingOnce)
{
    controller.startSession();
    // Silent buffers are enough, since the change depends on a buffer arriving and not on its
    // level. The second and third show that Recording is not reported again.
    for (int i = 0; i < 3; ++i)
        deliver(constant(0.0f), 100ms);
    EXPECT_EQ(matching(QStringLiteral("state: ")),
              (QStringList{QStringLiteral("state: Armed"), QStringLiteral("state: Recording")}));
}

TEST_F(LocalAudioRecorderTest, SilenceAfterSpeechEndsTheRecordingOnce)
{
    struct Step {
        float level;
        int afterMs;
    };
    struct Case {
        const char *name;
        bool vad;
        std::vector<Step> steps;
        int firesAt;  // index of the buffer that ends the session, -1 for none
    };
    // NaN fails every ordered comparison, so it counts as silence only while speech is tested as a
    // level at or above the limit; the reverse test would take it for speech.
    const float nan = std::nanf("");
    // Silence is timed from the first quiet buffer, not from the last loud one. In the first case
    // it begins at 100 ms, so the buffer at 1899 ms is 1799 ms in and does nothing, and the one at
    // 1900 ms, index 4, fires. In the third, speech at 1700 ms starts the count afresh from the
    // quiet buffer at 1800 ms, so it fires at 3600 ms, index 6.
    const Case cases[] = {
        {"fires on the first buffer 1.8 s into the silence",
         true,
         {{0.2f, 0}, {0.0f, 100}, {0.0f, 1000}, {0.0f, 799}, {0.0f, 1}, {0.0f, 100}, {0.0f, 5000}},
         4},
        {"silence from the start never ends it", true, {{0.0f, 0}, {0.001f, 1000}, {0.0f, 1000}, {0.0f, 5000}}, -1},
        {"a loud buffer restarts the measurement",
         true,
         {{0.3f, 0}, {0.0f, 100}, {0.0f, 1500}, {0.5f, 100}, {0.0f, 100}, {0.0f, 1700}, {0.0f, 100}},
         6},
        {"exactly 0.01 counts as speech", true, {{0.3f, 0}, {0.0f, 100}, {0.01f, 1700}, {0.0f, 100}, {0.0f, 1799}}, -1},
        {"a level that is not a number is silence", true, {{0.3f, 0}, {nan, 100}, {nan, 1800}}, 2},
        {"switched off never ends it", false, {{0.3f, 0}, {0.0f, 100}, {0.0f, 10000}}, -1},
    };
    // The boundary case needs a one-frame buffer of 0.01 to measure as exactly 0.01 after squaring
    // and taking the root; were it rounded down, that case would test silence instead of speech.
    ASSERT_EQ(rmsLevel(constant(0.01f, 1)), 0.01f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        captureSettings.vad = c.vad;
        // The cases share one recorder, so speech heard in one must not carry over: otherwise the
        // second, silent from its start, would fire.
        ASSERT_TRUE(recorder.start().ok());
        QSignalSpy silence(&recorder, &LocalAudioCapture::silenceDetected);
        int firedAt = -1;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // One frame: its level is exactly the sample's size.
            deliver(constant(c.steps[i].level, 1), std::chrono::milliseconds(c.steps[i].afterMs));
            if (silence.count() == 1 && firedAt < 0)
                firedAt = int(i);
        }
        EXPECT_EQ(firedAt, c.firesAt);
        EXPECT_LE(silence.count(), 1);
        if (!silence.isEmpty()) {
            EXPECT_EQ(silence.front().front().toDouble(), 1.8);
        }
        recorder.stop();
    }
}

TEST_F(LocalAudioRecorderTest, SilenceFinishesTheSessionLikeARelease)
{
    controller.startSession();
    deliver(constant(0.2f));
    deliver(constant(0.0f), 100ms);
    // Silence began at 100 ms and reaches 1.8 s here. No key release is sent, so the recorder's
    // signal alone moves the controller to finalizing.
    deliver(constant(0.0f), 1800ms);
    EXPECT_EQ(controller.state(), VoiceSessionState::finalizing);
    EXPECT_EQ(matching(QStringLiteral("VAD")), QStringList{QStringLiteral("log: VAD: 静音 1.8s，自动停止录音")});
}

TEST_F(LocalAudioRecorderTest, StopKeepsTheTailAndPrintsTheSummary)
{
    ASSERT_TRUE(recorder.start().ok());
    deliver(constant(0.5f));
    deliver(constant(0.0f));
    // These frames are still in the capture when it is stopped, so the recorder has to accept
    // buffers during its stop and close the summary afterwards.
    audio.leftoverAtStop = {AudioBuffer::mono({-0.75f, 0.25f})};
    recorder.stop();
    EXPECT_FALSE(recorder.isRunning());
    // Frames are 4096 + 4096 + 2 = 8194. The squares sum to 1024 + 0.5625 + 0.0625 = 1024.625, and
    // the root of 1024.625 / 8194 is 0.353618. The peak is the size of -0.75, so the sign is
    // ignored.
    EXPECT_EQ(
        printed.last(),
        QStringLiteral("[ParlendoAi][AudioDiag] stop buffers=3 frames=8194 rms=0.353618 peak=0.750000 zeroBufs=1"));

    const LocalRecording recording = recorder.takeRecording();
    EXPECT_EQ(recording.sampleRate, 44100.0);
    ASSERT_EQ(recording.buffers.size(), 3u);
    EXPECT_EQ(recording.buffers.back().channels.front(), (std::vector<float>{-0.75f, 0.25f}));
}

TEST_F(LocalAudioRecorderTest, SummaryOfARecordingWithoutBuffers)
{
    AudioTapDiagStats stats;
    // A buffer without channels is not counted at all, and the rms of zero frames is given as 0
    // instead of a division by zero.
    stats.record(AudioBuffer{});
    EXPECT_EQ(stats.summary(), QStringLiteral("buffers=0 frames=0 rms=0.000000 peak=0.000000 zeroBufs=0"));
}

TEST_F(LocalAudioRecorderTest, LevelIsTheRootMeanSquareOfTheFirstChannel)
{
    // With no channel or no frame there is nothing to average, and the level is 0, not NaN.
    EXPECT_EQ(rmsLevel(AudioBuffer{}), 0.0f);
    EXPECT_EQ(rmsLevel(AudioBuffer::mono({})), 0.0f);
    EXPECT_FLOAT_EQ(rmsLevel(constant(0.5f)), 0.5f);
    AudioBuffer stereo;
    // The loud second channel must not show in the level: only the silent first one is measured.
    stereo.channels = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    EXPECT_EQ(rmsLevel(stereo), 0.0f);
}

TEST_F(LocalAudioRecorderTest, RefusedFormatFailsTheStartWithoutTouchingTheRecording)
{
    // This is the device's nominal rate, the one the recorder asks for, so the start fails while
    // the format is being made.
    audio.refusedRate = 44100;
    controller.startSession();
    EXPECT_FALSE(recorder.isRunning());
    // 48000 is what the recorder reports before a first successful start, so the refused 44100 was
    // not stored.
    EXPECT_EQ(recorder.currentSampleRate(), 48000.0);
    EXPECT_TRUE(recorder.takeRecording().buffers.empty());
    EXPECT_EQ(matching(QStringLiteral("error: ")),
              QStringList{QStringLiteral("error: 识别启动失败：无法创建音频格式 (sampleRate=44100.0)")});
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
}

TEST_F(LocalAudioRecorderTest, AFailedCaptureEndsTheStartWithItsMessage)
{
    // A first recording with one buffer is made so that the empty result below proves something:
    // the failed start has already dropped the old buffers.
    ASSERT_TRUE(recorder.start().ok());
    deliver(constant(0.3f));
    recorder.stop();
    audio.startError = Error::make(QStringLiteral("audio.no-server"), QStringLiteral("PulseAudio: Connection refused"),
                                   QStringLiteral("无法连接到 PulseAudio 音频服务"));
    controller.startSession();
    EXPECT_FALSE(recorder.isRunning());
    EXPECT_TRUE(recorder.takeRecording().buffers.empty());
    EXPECT_EQ(matching(QStringLiteral("error: ")),
              QStringList{QStringLiteral("error: 识别启动失败：无法连接到 PulseAudio 音频服务")});
    // Stopping after a failed start must not print a summary, as no recording was running.
    recorder.stop();
    EXPECT_FALSE(printed.last().contains(QStringLiteral("stop buffers")));
}

TEST_F(LocalAudioRecorderTest, OnlyTheCapturesOwnTroubleIsAConfigurationChange)
{
    QSignalSpy changed(&recorder, &LocalAudioCapture::configurationChanged);
    controller.startSession();
    deliver(constant(0.3f));
    audio.changeDevices();  // the volume nudge raises these
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    // The interruption takes effect without processing events: the signal is out, the session idle
    // and the recorder stopped as soon as the call returns.
    audio.interrupt(QStringLiteral("capture device suspended"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.state(), VoiceSessionState::idle);
    EXPECT_FALSE(recorder.isRunning());
    // The recorder is no longer running, so a second report of trouble is not passed on.
    audio.interrupt(QStringLiteral("late"));
    EXPECT_EQ(changed.count(), 1);
}

// The capture reported itself over while its stream still delivered, so the recorder skipped the
// stop and the capture thread could call into a recorder already gone.
TEST_F(LocalAudioRecorderTest, CaptureMovedAwayIsStoppedWhenTheRecorderGoes)
{
    {
        // The inner block ends this recorder's life before the checks, so its destructor is what
        // they test.
        LocalAudioRecorder movedRecorder{audio, devices, captureSettings, grants, scheduler};
        ASSERT_TRUE(movedRecorder.start());
        audio.moveAway(QStringLiteral("capture moved to other"));
        ASSERT_FALSE(audio.isCapturing());
    }
    // The fixture's own recorder was not started here, so the one stop belongs to movedRecorder,
    // made even though isCapturing was already false.
    ASSERT_EQ(audio.stopCount, 1);
    EXPECT_FALSE(audio.deliver(constant(0.2f)));
}

TEST_F(LocalAudioRecorderTest, ARestartAfterTheCaptureMovedAwayStopsTheOldStream)
{
    ASSERT_TRUE(recorder.start());
    audio.moveAway(QStringLiteral("capture moved to other"));
    // There is no stop in between: start itself has to stop the stream left from before, once,
    // ahead of opening a new one.
    ASSERT_TRUE(recorder.start());
    EXPECT_EQ(audio.stopCount, 1);
}

TEST_F(LocalAudioRecorderTest, LateLevelsOfAnEarlierRecordingAreDropped)
{
    ASSERT_TRUE(recorder.start().ok());
    QSignalSpy levels(&recorder, &LocalAudioCapture::levelMeasured);
    // Called on the fake directly because the deliver helper would process events at once, and the
    // level would arrive while its own recording was still running.
    ASSERT_TRUE(audio.deliver(constant(0.3f)));  // still queued when the next recording starts
    recorder.stop();
    ASSERT_TRUE(recorder.start().ok());
    // The old level arrives only now, with a second recording running, so being queued is not
    // enough: it must belong to the current recording to be passed on.
    QCoreApplication::processEvents();
    EXPECT_EQ(levels.count(), 0);
    // A level of the new recording still gets through, so the zero above does not come from a
    // signal that has gone silent.
    deliver(constant(0.25f));
    ASSERT_EQ(levels.count(), 1);
    EXPECT_FLOAT_EQ(levels.front().front().toFloat(), 0.25f);
}

}  // namespace
}  // namespace parlendo
