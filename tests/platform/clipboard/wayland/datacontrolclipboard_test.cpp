// The data-control clipboard under headless sway and KWin, with wl-clipboard's tools and a second process
// of our own as the other applications.
#include "platform/clipboard/wayland/datacontrolclipboard.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;

// What another Wayland client pastes as the given type; nothing when it could not. The event loop
// turns meanwhile: we may be the owner who has to answer it.
std::optional<QByteArray> pasteAsOtherClient(const QString &type = QStringLiteral("text/plain;charset=utf-8"),
                                             int waitMs = kWaitMs)
{
    QProcess paste;
    QSignalSpy finished(&paste, &QProcess::finished);
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), type});
    if (!finished.wait(waitMs) || paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

QStringList typesAsOtherClientSees()
{
    QProcess paste;
    QSignalSpy finished(&paste, &QProcess::finished);
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
    if (!finished.wait(kWaitMs) || paste.exitCode() != 0)
        return {};
    return QString::fromUtf8(paste.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Another client owning the clipboard until it is dropped (ended by its pid).
class OtherClientCopy {
public:
    // wl-copy, in the foreground so that its pid is the process serving the text.
    explicit OtherClientCopy(const QByteArray &text)
        : OtherClientCopy(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QString::fromUtf8(text)})
    {}
    OtherClientCopy(const QString &program, const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~OtherClientCopy()
    {
        resume();
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    // A stopped owner: it keeps the selection but answers no reader.
    void stop() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    QProcess m_process;
};

QStringList formatsOf(const ClipboardSnapshot &snapshot)
{
    QStringList formats;
    for (const auto &[format, data] : snapshot.formats)
        formats << format;
    return formats;
}

QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QByteArray largeBytes()
{
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7919 % 251);
    return bytes;
}

// One binary per compositor, each naming its cases after it (CTest knows a case by its name alone).
class PARLENDO_DATACONTROL_SUITE : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clipboard.open().ok()) << clipboard.unavailableReason()->logText().toStdString();
    }

    // Waits until another client's copy with these formats is the clipboard.
    bool awaitOtherClientsFormats(const QStringList &formats)
    {
        return QTest::qWaitFor(
            [&] {
                if (clipboard.ownsContent())
                    return false;
                QStringList offered = formatsOf(clipboard.snapshot());
                offered.sort();
                QStringList wanted = formats;
                wanted.sort();
                return offered == wanted;
            },
            kWaitMs);
    }

    DataControlClipboard clipboard;
};

TEST_F(PARLENDO_DATACONTROL_SUITE, TextWeWriteIsPastedByAnotherClientAndCountsAsServed)
{
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    QSignalSpy served(&clipboard, &Clipboard::contentServed);
    const quint64 before = clipboard.changeCount();

    clipboard.setText(QStringLiteral("grüße 你好"));
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    EXPECT_TRUE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), QStringLiteral("grüße 你好"));
    EXPECT_EQ(formatsOf(clipboard.snapshot()).size(), 5);
    EXPECT_EQ(served.count(), 0) << "our own reads are no paste";

    for (const char *type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(pasteAsOtherClient(QString::fromLatin1(type)), QStringLiteral("grüße 你好").toUtf8());
    }
    EXPECT_GE(served.count(), 5);
    // The compositor reported our own change back meanwhile: it is not another one.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    EXPECT_TRUE(clipboard.ownsContent());
}

TEST_F(PARLENDO_DATACONTROL_SUITE, AnotherClientsCopyEndsOurOwnershipAndCanBeRestored)
{
    clipboard.setText(QStringLiteral("ours"));
    const quint64 ours = clipboard.changeCount();
    QSignalSpy served(&clipboard, &Clipboard::contentServed);
    ClipboardSnapshot theirs;
    {
        OtherClientCopy copy("theirs");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard.ownsContent(); }, kWaitMs));
        EXPECT_GT(clipboard.changeCount(), ours);
        EXPECT_EQ(clipboard.text(), QStringLiteral("theirs"));
        theirs = clipboard.snapshot();
    }
    EXPECT_EQ(served.count(), 0) << "reading another client's content serves nothing of ours";
    ASSERT_TRUE(formatsOf(theirs).contains(QStringLiteral("text/plain"))) << formatsOf(theirs).join(u' ').toStdString();

    clipboard.setText(QStringLiteral("dictated"));
    clipboard.restore(theirs);
    EXPECT_TRUE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), QStringLiteral("theirs"));
    EXPECT_EQ(pasteAsOtherClient(QStringLiteral("text/plain")), "theirs");
}

TEST_F(PARLENDO_DATACONTROL_SUITE, SnapshotOfSeveralFormatsRestoresEveryOne)
{
    const QTemporaryDir dir;
    // The large one fills many pipe buffers: written as the reader takes it, read whole. The plain
    // text is Latin-1 beside its UTF-8 form: each comes back as it was.
    const ClipboardSnapshot original{{{QStringLiteral("text/plain"), "d\xe9j\xe0 vu"},
                                      {QStringLiteral("text/plain;charset=utf-8"), "d\xc3\xa9j\xc3\xa0 vu"},
                                      {QStringLiteral("text/html"), "<b>bold words</b>"},
                                      {QStringLiteral("image/png"), pngBytes()},
                                      {QStringLiteral("application/x-large"), largeBytes()}}};
    QStringList arguments;
    for (const auto &[format, data] : original.formats) {
        QFile file(dir.filePath(QString::number(arguments.size())));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        arguments << format << file.fileName();
    }
    ClipboardSnapshot snapshot;
    {
        OtherClientCopy owner(QStringLiteral(PARLENDO_DATACONTROL_OWNER), arguments);
        ASSERT_TRUE(awaitOtherClientsFormats(formatsOf(original)));
        snapshot = clipboard.snapshot();
    }
    EXPECT_TRUE(snapshot == original) << formatsOf(snapshot).join(u' ').toStdString();

    clipboard.setText(QStringLiteral("dictated"));
    clipboard.restore(snapshot);
    QStringList listed = typesAsOtherClientSees();
    listed.sort();
    EXPECT_EQ(listed,
              QStringList({"application/x-large", "image/png", "text/html", "text/plain", "text/plain;charset=utf-8"}));
    for (const auto &[format, data] : original.formats) {
        SCOPED_TRACE(format.toStdString());
        EXPECT_TRUE(pasteAsOtherClient(format) == data);
    }

    clipboard.restore({});
    EXPECT_FALSE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), std::nullopt);
    // KWin tells no client of an empty clipboard, so wl-paste there waits rather than fails.
    EXPECT_EQ(pasteAsOtherClient(QStringLiteral("text/plain"), 2000), std::nullopt);
}

// The reader closes its pipe after a few bytes, while we still have megabytes to write.
TEST_F(PARLENDO_DATACONTROL_SUITE, AReaderLeavingEarlyCostsUsNothing)
{
    const ClipboardSnapshot content{{{QStringLiteral("application/x-large"), largeBytes()}}};
    clipboard.restore(content);
    QProcess reader;
    QSignalSpy finished(&reader, &QProcess::finished);
    reader.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("wl-paste --type application/x-large | head -c 1000 | wc -c")});
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(reader.readAllStandardOutput().trimmed(), "1000");

    EXPECT_TRUE(clipboard.ownsContent());
    EXPECT_TRUE(pasteAsOtherClient(QStringLiteral("application/x-large")) == content.formats.front().second);
}

// The owner is stopped: it keeps the selection and never writes the pipe.
TEST_F(PARLENDO_DATACONTROL_SUITE, AnOwnerThatNeverAnswersDoesNotHangTheReads)
{
    OtherClientCopy copy("stalled");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.text() == QStringLiteral("stalled"); }, kWaitMs));
    copy.stop();

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(clipboard.snapshot().isEmpty());
    EXPECT_EQ(clipboard.text(), std::nullopt);
    // One read's deadline each, not one per format; far below what would look like a hang.
    EXPECT_LT(elapsed.elapsed(), 4 * DataControlClipboard::kReadTimeoutMs);

    // Nothing of the stalled reads lingers: the next copy reads as usual.
    OtherClientCopy next("next");
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard.text() == QStringLiteral("next"); }, kWaitMs));
}

}  // namespace
}  // namespace parlendo
