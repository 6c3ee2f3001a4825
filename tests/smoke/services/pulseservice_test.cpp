/*
 * Checks a running sound server from outside, through its command-line tools. One test asks pactl
 * which sources exist and which is the default. The other starts parec on filemic, writes a known
 * block of samples to the FIFO named by PARLENDO_TEST_MIC_FIFO, and looks for those bytes in the
 * recording.
 */
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A failure comes back as text in place of the output, so a comparison with an expected name fails
// and prints the reason.
QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("pactl failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

TEST(PulseService, FileMicIsTheDefaultSource)
{
    const QString sources = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    EXPECT_TRUE(sources.contains(QStringLiteral("\tfilemic\t"))) << qPrintable(sources);
    EXPECT_EQ(pactl({QStringLiteral("get-default-source")}), QStringLiteral("filemic"));
    EXPECT_TRUE(QFileInfo(qEnvironmentVariable("PARLENDO_TEST_MIC_FIFO")).exists());
}

// The pipe source drops what is written before a record stream exists, so the feed waits for it.
TEST(PulseService, SamplesWrittenToTheFifoReachARecorder)
{
    QByteArray feed;
    // The values run from 1000 to at most 20999, so they fit qint16 and never look like silence.
    // None repeats within the 1600 samples (0.1 s), so only the whole block in its order can
    // match.
    for (int i = 0; i < 1600; ++i) {
        const qint16 sample = qToLittleEndian<qint16>(static_cast<qint16>(1000 + (i * 37) % 20000));
        feed.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }

    QProcess recorder;
    recorder.start(QStringLiteral("parec"), {QStringLiteral("--raw"), QStringLiteral("--device=filemic"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                             QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return !pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                        .isEmpty();
        },
        10000));

    QFile fifo(qEnvironmentVariable("PARLENDO_TEST_MIC_FIFO"));
    ASSERT_TRUE(fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_EQ(fifo.write(feed), feed.size());
    fifo.close();

    QByteArray recorded;
    const bool arrived = QTest::qWaitFor(
        [&] {
            // The block may arrive split over several reads and after leading silence, so the
            // search covers everything read so far.
            recorded += recorder.readAllStandardOutput();
            return recorded.contains(feed);
        },
        10000);
    recorder.kill();
    recorder.waitForFinished();
    EXPECT_TRUE(arrived) << recorded.size() << " bytes recorded";
}

}  // namespace
