/*
 * Has espeak-ng speak a phrase into a WAV file and sox convert it, then checks what readWavFile()
 * makes of the results: rate, channels and samples, or an error whose detail begins with the path.
 * The same speech also goes through FakeWavAudioSystem, whose capture buffers are collected in a
 * callback and compared with the file's first channel. The last test needs no WAV file: it points
 * PULSE_SERVER at a path that does not exist and expects PulseAudioSystem to report errors.
 */
#include "platform/audio/fake/fakewavaudiosystem.h"
#include "platform/audio/fake/wavfile.h"
#include "platform/audio/linux/pulseaudiosystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace parlendo {
namespace {

// True only for a normal exit with code 0. A program that cannot be started, crashes or still runs
// after 30 seconds gives false, so a missing tool shows up as a failed check.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        speech = dir.filePath(QStringLiteral("speech.wav"));
        ASSERT_TRUE(
            run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, QStringLiteral("testing one two three")}));
    }
    // sox applies options placed between the two file names to the output, so the list goes there.
    // The counter gives each call its own file: converted-1.wav, then converted-2.wav. A failed
    // run is only recorded, as ASSERT cannot be used in a function that returns a value.
    QString convert(const QStringList &format)
    {
        const QString out = dir.filePath(QStringLiteral("converted-%1.wav").arg(++m_converted));
        EXPECT_TRUE(run(QStringLiteral("sox"), QStringList{speech} + format + QStringList{out}));
        return out;
    }

    QTemporaryDir dir;
    QString speech;
    int m_converted = 0;
};

TEST_F(WavFileTest, ReadsIntegerAndFloatFilesAtTheirRate)
{
    const Result<WavAudio> original = readWavFile(speech);
    ASSERT_TRUE(original.ok()) << original.error().logText().toStdString();
    EXPECT_EQ(original->sampleRate, 22050.0);
    ASSERT_EQ(original->channels.size(), 1u);
    ASSERT_GT(original->frameCount(), 22050 / 2);

    // The same speech as 32-bit float: every sample within the 16-bit step.
    const Result<WavAudio> asFloat = readWavFile(
        convert({QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32")}));
    ASSERT_TRUE(asFloat.ok()) << asFloat.error().logText().toStdString();
    // Fatal, because the loop indexes both files with one i, at frames 0, 97, 194 and so on.
    ASSERT_EQ(asFloat->frameCount(), original->frameCount());
    for (qsizetype i = 0; i < original->frameCount(); i += 97)
        ASSERT_NEAR(asFloat->channels[0][size_t(i)], original->channels[0][size_t(i)], 1.0 / 32768);

    const Result<WavAudio> stereo48k = readWavFile(
        convert({QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2")}));
    ASSERT_TRUE(stereo48k.ok());
    EXPECT_EQ(stereo48k->sampleRate, 48000.0);
    EXPECT_EQ(stereo48k->channels.size(), 2u);
}

TEST_F(WavFileTest, RefusesWhatItCannotReadWithTheFileNamed)
{
    const QString garbage = dir.filePath(QStringLiteral("garbage.wav"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes: without it the write would end after
    // the fifth byte. The 16 bytes stop right after the fmt chunk's name.
    file.write("RIFF\x10\0\0\0WAVEfmt ", 16);
    file.close();
    const QString eightBit =
        convert({QStringLiteral("-b"), QStringLiteral("8"), QStringLiteral("-e"), QStringLiteral("unsigned")});
    for (const QString &path : {garbage, eightBit, dir.filePath(QStringLiteral("missing.wav"))}) {
        SCOPED_TRACE(path.toStdString());
        const Result<WavAudio> audio = readWavFile(path);
        ASSERT_FALSE(audio.ok());
        EXPECT_TRUE(audio.error().detail.startsWith(path));
    }
}

TEST_F(WavFileTest, FileSourceDeliversTheFirstChannelInCaptureBuffersOffTheCallingThread)
{
    auto system = FakeWavAudioSystem::open(convert({QStringLiteral("-c"), QStringLiteral("2")}));
    ASSERT_TRUE(system.ok());
    FakeWavAudioSystem &audio = *system.value();
    // The conversion changes only the channel count, so the file still has 22050 Hz and a request
    // for 16000 is refused, not resampled.
    EXPECT_EQ(audio.startCapture(16000, [](AudioBuffer) {}).error().code, AudioSystem::kFormatRefused);

    std::mutex mutex;
    std::vector<float> received;
    std::vector<qsizetype> sizes;
    // Only ever combined with &&, so a single buffer on the calling thread leaves it false.
    bool offThread = true;
    const auto caller = std::this_thread::get_id();
    QSignalSpy delivered(&audio, &FakeWavAudioSystem::fileDelivered);
    ASSERT_TRUE(audio
                    .startCapture(22050,
                                  [&](AudioBuffer buffer) {
                                      std::lock_guard lock(mutex);
                                      offThread = offThread && std::this_thread::get_id() != caller;
                                      sizes.push_back(buffer.frameLength());
                                      received.insert(received.end(), buffer.channels[0].begin(),
                                                      buffer.channels[0].end());
                                  })
                    .ok());
    ASSERT_TRUE(delivered.wait(10000));
    // The checks below read the vectors without the mutex, so they must stay after the stop.
    audio.stopCapture();
    EXPECT_TRUE(offThread);
    EXPECT_EQ(received, audio.audio().channels[0]);
    EXPECT_EQ(sizes.front(), AudioSystem::kCaptureBufferFrames);
    EXPECT_LE(sizes.back(), AudioSystem::kCaptureBufferFrames);
}

TEST(PulseAudioWithoutServer, AnswersNothingAndFailsToCapture)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // Set before the object is built; the inner block destroys it before the variable is put back.
    qputenv("PULSE_SERVER", "unix:/nonexistent/parlendo-no-pulse");
    {
        PulseAudioSystem audio;
        EXPECT_FALSE(audio.sources().ok());
        EXPECT_EQ(audio.defaultSource(), kNoAudioDevice);
        EXPECT_FALSE(audio.hasCaptureUnit());
        const Result<void> started = audio.startCapture(16000, [](AudioBuffer) {});
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error().code, QStringLiteral("audio.no-server"));
        EXPECT_FALSE(started.error().message.isEmpty());
        EXPECT_EQ(audio.startCapture(0, [](AudioBuffer) {}).error().code, AudioSystem::kFormatRefused);
    }
    // A null array means the variable was not set, which is not the same as set but empty.
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

}  // namespace
}  // namespace parlendo
