/*
 * Runs PulseAudioSystem against a live sound server that has a file-fed microphone named "filemic"
 * as its default source. The tests cover listing sources, reading and writing volumes, batched
 * queries, capturing, and losing the device. Other clients are played by pactl, run through a
 * shell, and a second PulseAudioSystem often serves as the reference for what the server holds.
 * The server is shared, so tests that change its volume, default source or modules put them back.
 */
#include "platform/audio/linux/pulseaudiosystem.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace parlendo {
namespace {

// Goes through sh so that commands can use redirection, && and $(...). A command that doesn't
// start, takes over 30 seconds, crashes or exits with anything but 0 counts as failed; the exit
// status is checked first because the exit code means nothing after a crash.
bool run(const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString pactlOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The root of the mean square, a measure of loudness that ignores sign: {0.5, -0.5} gives 0.5. No
// samples give 0 and not a division by zero.
double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Collects captured samples from the capture thread and tells the test thread about each buffer.
class Collector : public QObject {
    Q_OBJECT
public:
    AudioSystem::BufferHandler handler()
    {
        // Captures `this`, so the collector has to outlive the capture.
        return [this](AudioBuffer buffer) {
            {
                // The inner block frees the lock before the signal is queued. Only channel 0 is
                // kept, which is enough for the mono captures here.
                std::lock_guard lock(mutex);
                samples.insert(samples.end(), buffer.channels[0].begin(), buffer.channels[0].end());
                largest = std::max(largest, buffer.frameLength());
            }
            // Buffers arrive on the sound server's thread; the spy that waits for them lives on
            // this one and is not safe to feed from another.
            QMetaObject::invokeMethod(this, &Collector::received, Qt::QueuedConnection);
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }

    // Guards the two fields below, which the capture thread writes; read them directly only with
    // the lock held.
    std::mutex mutex;
    std::vector<float> samples;
    qsizetype largest = 0;

signals:
    void received();
};

TEST(PulseAudioSystem, ListsTheFileMicrophoneAsDefaultWithItsFormat)
{
    PulseAudioSystem audio;
    const Result<QList<AudioSourceInfo>> sources = audio.sources();
    ASSERT_TRUE(sources.ok()) << sources.error().logText().toStdString();
    const auto mic = std::find_if(sources->begin(), sources->end(),
                                  [](const AudioSourceInfo &s) { return s.uid == QStringLiteral("filemic"); });
    // Stops here if the microphone is missing, since the lines below dereference the iterator.
    ASSERT_NE(mic, sources->end());
    EXPECT_FALSE(mic->isMonitor);
    EXPECT_EQ(mic->channelCount, 1);
    EXPECT_EQ(mic->nominalRate, 16000.0);
    EXPECT_TRUE(std::any_of(sources->begin(), sources->end(), [](const AudioSourceInfo &s) { return s.isMonitor; }));
    EXPECT_EQ(audio.defaultSource(), mic->id);
    EXPECT_EQ(audio.setCaptureDevice(mic->id), 0);
    // Zero means success, and the "no device" id must be refused.
    EXPECT_NE(audio.setCaptureDevice(kNoAudioDevice), 0);
}

TEST(PulseAudioSystem, VolumeNudgeIsWrittenAndReadBackWithoutADeviceListEvent)
{
    PulseAudioSystem audio;
    const quint32 mic = audio.defaultSource();
    ASSERT_NE(mic, kNoAudioDevice);
    const std::optional<float> before = audio.inputVolume(mic, 0);
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(audio.inputVolume(mic, 2).has_value());  // one channel only

    QSignalSpy devices(&audio, &AudioSystem::devicesChanged);
    // Written through channel 1 and read back through 0: on a mono source both reach the same
    // volume. The write below goes the other way round.
    ASSERT_TRUE(audio.setInputVolume(mic, 1, *before - 0.25f));
    EXPECT_NEAR(*audio.inputVolume(mic, 0), *before - 0.25f, 1e-4);
    ASSERT_TRUE(audio.setInputVolume(mic, 0, *before));
    EXPECT_NEAR(*audio.inputVolume(mic, 0), *before, 1e-4);

    // A source appearing is a device-list change; the volume writes before it were not.
    ASSERT_TRUE(run(QStringLiteral("pactl load-module module-null-sink sink_name=parlendo_extra > extra.id")));
    // The spy has been listening since before the volume writes, so a count of 1 after this wait
    // means that they emitted nothing.
    ASSERT_TRUE(devices.wait(5000));
    EXPECT_EQ(devices.count(), 1);
    run(QStringLiteral("pactl unload-module $(cat extra.id); rm -f extra.id"));
}

TEST(PulseAudioSystem, ABatchAnswersAsTheServerDoesAndSeesItsOwnVolumeChanges)
{
    // Used as the reference: the checks below compare the batched object's answers with this
    // one's.
    PulseAudioSystem server;  // asks the server at each query
    PulseAudioSystem batched;
    const quint32 mic = server.defaultSource();
    ASSERT_NE(mic, kNoAudioDevice);
    const std::optional<float> before = server.inputVolume(mic, 0);
    ASSERT_TRUE(before.has_value());

    const auto batchWrites = [&](float volume) {
        // The batch lasts until the lambda returns. Its end carries out the writes, which is why
        // the server's volume is checked only after the call.
        const AudioSystem::QueryBatch batch(batched);
        EXPECT_EQ(batched.defaultSource(), mic);
        const Result<QList<AudioSourceInfo>> sources = batched.sources();
        EXPECT_TRUE(sources.ok());
        // Compared before the volume writes, while the batch and the server should still agree.
        EXPECT_EQ(sources.valueOr({}), server.sources().valueOr({}));
        EXPECT_EQ(batched.source(mic), server.source(mic));
        EXPECT_EQ(batched.setCaptureDevice(mic), 0);
        const std::optional<AudioDeviceFormat> format = batched.captureDeviceFormat();
        EXPECT_TRUE(format.has_value());
        EXPECT_EQ(format.value_or(AudioDeviceFormat{}).sampleRate, server.source(mic)->nominalRate);
        EXPECT_EQ(format.value_or(AudioDeviceFormat{}).channelCount, server.source(mic)->channelCount);

        EXPECT_TRUE(batched.setInputVolume(mic, 1, volume - 0.25f));
        // Must show the value just written, although the batch is still open and the write may not
        // have reached the server.
        EXPECT_NEAR(batched.inputVolume(mic, 0).value_or(-1), volume - 0.25f, 1e-4);
        EXPECT_TRUE(batched.setInputVolume(mic, 0, volume));
        EXPECT_NEAR(batched.inputVolume(mic, 1).value_or(-1), volume, 1e-4);
    };
    // The writes are carried out by the end of the batch, in the order they were made.
    batchWrites(*before - 0.1f);
    EXPECT_NEAR(server.inputVolume(mic, 0).value_or(-1), *before - 0.1f, 1e-4);
    // Runs the same checks again and thereby restores the volume the test began with.
    batchWrites(*before);
    EXPECT_NEAR(server.inputVolume(mic, 0).value_or(-1), *before, 1e-4);
}

// Between batches the view is kept and follows the server's events: what another client changes
// (a volume, a new source, the default, a source gone) shows in the next batch as the server
// tells it.
TEST(PulseAudioSystem, ABatchSeesWhatOtherClientsChangedSinceTheLastOne)
{
    PulseAudioSystem server;
    PulseAudioSystem batched;
    const quint32 mic = server.defaultSource();
    ASSERT_NE(mic, kNoAudioDevice);
    const std::optional<float> before = server.inputVolume(mic, 0);
    ASSERT_TRUE(before.has_value());
    const auto sameAsTheServer = [&] {
        // Each call opens a new batch and closes it on return, so every comparison tests what was
        // kept or updated between batches.
        const AudioSystem::QueryBatch batch(batched);
        return batched.sources().valueOr({}) == server.sources().valueOr({})
               && batched.defaultSource() == server.defaultSource()
               && batched.inputVolume(mic, 0) == server.inputVolume(mic, 0);
    };
    // Fills the view before anything changes, so that the later checks depend on it following
    // events and not on a first read.
    ASSERT_TRUE(sameAsTheServer());

    const auto changedElsewhere = [&](const QString &command) {
        ASSERT_TRUE(run(command)) << qPrintable(command);
        QTest::qWait(300);  // the events reach the kept view
        EXPECT_TRUE(sameAsTheServer()) << qPrintable(command);
    };
    changedElsewhere(QStringLiteral("pactl set-source-volume filemic 40%"));
    changedElsewhere(QStringLiteral("pactl load-module module-null-sink sink_name=parlendo_seen > seen.id"));
    changedElsewhere(QStringLiteral("pactl set-default-source parlendo_seen.monitor"));
    // The default goes back to the microphone before its current source is unloaded, so this step
    // covers a changed default and a vanished source together.
    changedElsewhere(QStringLiteral("pactl set-default-source filemic && pactl unload-module $(cat seen.id)"));
    run(QStringLiteral("rm -f seen.id"));
    // The pactl command above left the volume at 40%.
    ASSERT_TRUE(server.setInputVolume(mic, 0, *before));
}

// Speech is synthesised, converted to the microphone's raw format and fed through its FIFO. What
// comes out of the capture must match it in length and loudness, which catches lost, repeated or
// wrongly scaled samples without comparing them one by one.
TEST(PulseAudioSystem, CapturesAFileFedMicrophoneWithItsLengthAndLevel)
{
    const QByteArray fifo = qgetenv("PARLENDO_TEST_MIC_FIFO");
    ASSERT_FALSE(fifo.isEmpty());
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    ASSERT_TRUE(run(QStringLiteral("espeak-ng -w '%1' 'the quick brown fox jumps over the lazy dog'").arg(wav)));
    // 16000 Hz, mono, signed 16 bit: the same rate and channel count the microphone is listed
    // with, so the bytes can go into the FIFO unchanged.
    ASSERT_TRUE(run(QStringLiteral("sox '%1' -t raw -r 16000 -c 1 -b 16 -e signed - > '%2'").arg(wav, raw)));
    QFile rawFile(raw);
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = rawFile.readAll();
    // Two bytes make one sample. Dividing by 32768 maps the 16-bit range to floats from -1 to just
    // under 1: 16384 becomes 0.5 and -32768 becomes -1.
    std::vector<float> expected(size_t(bytes.size() / 2));
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = float(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32768.0f;

    PulseAudioSystem audio;
    Collector collector;
    ASSERT_TRUE(audio.startCapture(16000, collector.handler()).ok());
    EXPECT_TRUE(audio.isCapturing());
    // The record stream exists once the capture has started: what is fed now is ours.
    EXPECT_FALSE(
        pactlOutput({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}).isEmpty());
    // The capture has to be running before this, or the start of the speech would be missing from
    // the samples.
    ASSERT_TRUE(run(QStringLiteral("cat '%1' > '%2'").arg(raw, QString::fromLocal8Bit(fifo))));

    // Nothing is missed by creating the spy only now: the queued signals are emitted when this
    // thread's event loop runs, which happens in wait() below.
    QSignalSpy received(&collector, &Collector::received);
    // Stops once no more than one buffer is missing, as the tail may not fill a buffer and would
    // then never be delivered. With 40000 samples expected and buffers of 1000 frames, 39000 are
    // enough.
    while (collector.count() + size_t(AudioSystem::kCaptureBufferFrames) < expected.size())
        ASSERT_TRUE(received.wait(5000)) << "captured " << collector.count() << " of " << expected.size();
    audio.stopCapture();
    EXPECT_FALSE(audio.isCapturing());

    std::lock_guard lock(collector.mutex);
    EXPECT_LE(collector.largest, AudioSystem::kCaptureBufferFrames);
    // Allows one buffer either way, matching the loop above.
    EXPECT_NEAR(double(collector.samples.size()), double(expected.size()), double(AudioSystem::kCaptureBufferFrames));
    // The levels may differ by 1%, which leaves room for the missing tail but not for a wrong
    // scale.
    EXPECT_NEAR(rms(collector.samples), rms(expected), rms(expected) * 0.01);
}

TEST(PulseAudioSystem, LosingTheCaptureDeviceInterruptsTheCapture)
{
    // A null sink brings a monitor source with it, which serves as a capture device that can be
    // removed at will.
    ASSERT_TRUE(run(QStringLiteral("pactl load-module module-null-sink sink_name=parlendo_lost > lost.id")));
    PulseAudioSystem audio;
    const Result<QList<AudioSourceInfo>> sources = audio.sources();
    ASSERT_TRUE(sources.ok());
    const auto lost = std::find_if(sources->begin(), sources->end(), [](const AudioSourceInfo &s) {
        return s.uid == QStringLiteral("parlendo_lost.monitor");
    });
    ASSERT_NE(lost, sources->end());
    ASSERT_EQ(audio.setCaptureDevice(lost->id), 0);
    Collector collector;
    ASSERT_TRUE(audio.startCapture(48000, collector.handler()).ok());

    // Listens before the module is unloaded, so the signal can't slip by unseen.
    QSignalSpy interrupted(&audio, &AudioSystem::captureInterrupted);
    ASSERT_TRUE(run(QStringLiteral("pactl unload-module $(cat lost.id); rm -f lost.id")));
    ASSERT_TRUE(interrupted.wait(5000));
    // Stopping after the interruption must work and leave the object not capturing.
    audio.stopCapture();
    EXPECT_FALSE(audio.isCapturing());
}

}  // namespace
}  // namespace parlendo

#include "pulseaudiosystem_test.moc"
