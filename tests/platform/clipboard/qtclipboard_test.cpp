#include "platform/clipboard/linux/qtclipboard.h"
#include "platform/clipboard/linux/x11selection.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;

// What another X client reads from the clipboard as the given type. The event loop keeps
// turning meanwhile: we are the owner who has to answer it.
QByteArray readAsOtherClient(const QString &type = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), type});
    return finished.wait(kWaitMs) && xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// Another client copying text; it keeps serving the clipboard until it is dropped (ended by pid).
class OtherClientCopy {
public:
    explicit OtherClientCopy(const QByteArray &text)
    {
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-i"),
                                                QStringLiteral("-selection"), QStringLiteral("clipboard")});
        m_xclip.write(text);
        m_xclip.closeWriteChannel();
    }
    ~OtherClientCopy()
    {
        m_xclip.kill();
        m_xclip.waitForFinished(kWaitMs);
    }
    // It keeps the clipboard and answers nothing more.
    void stop() { ::kill(pid_t(m_xclip.processId()), SIGSTOP); }

private:
    QProcess m_xclip;
};

// Another client owning the clipboard with the given targets, each served byte for byte, until it
// is dropped (ended by pid).
class OtherClientTargets {
public:
    explicit OtherClientTargets(const ClipboardSnapshot &content)
    {
        QStringList arguments;
        for (const auto &[target, bytes] : content.formats) {
            const QString path = m_files.filePath(QString::number(arguments.size()));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            arguments << target << path;
        }
        m_owner.start(QStringLiteral(PARLENDO_X11_CLIPBOARD_OWNER), arguments);
    }
    ~OtherClientTargets()
    {
        m_owner.kill();
        m_owner.waitForFinished(kWaitMs);
    }
    bool awaitOwned()
    {
        return QTest::qWaitFor([&] { return m_owner.canReadLine() || m_owner.state() == QProcess::NotRunning; },
                               kWaitMs)
               && m_owner.readLine() == "owned\n";
    }

private:
    QTemporaryDir m_files;
    QProcess m_owner;
};

QByteArray utf16WithBom(const QString &text)
{
    QByteArray bytes("\xff\xfe");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

QByteArray largeImage()
{
    QByteArray bytes(3 * X11SelectionOwner::kIncrementBytes + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

TEST(QtClipboard, TextWeWriteIsServedToOtherClientsAndOurs)
{
    QtClipboard clipboard;
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    const quint64 before = clipboard.changeCount();

    clipboard.setText(QStringLiteral("grüße 你好"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    EXPECT_TRUE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), QStringLiteral("grüße 你好"));
    EXPECT_EQ(QString::fromUtf8(readAsOtherClient()), QStringLiteral("grüße 你好"));
}

// gnome-terminal forgets the formats it knew at each change of owner and ignores a paste key
// until it has asked the new owner again: a paste waits for such a question, or for the grace
// that lets a watcher ask, while our own reads do not count.
TEST(QtClipboard, OurTextIsPasteableOnceAnotherClientAskedItsFormatsOrTheGraceEnded)
{
    QtClipboard clipboard;
    QSignalSpy pasteable(&clipboard, &Clipboard::pasteable);
    clipboard.setText(QStringLiteral("asked"));
    EXPECT_FALSE(clipboard.isPasteable());
    EXPECT_EQ(clipboard.text(), QStringLiteral("asked"));
    EXPECT_FALSE(clipboard.isPasteable());

    EXPECT_TRUE(readAsOtherClient(QStringLiteral("TARGETS")).contains("UTF8_STRING"));
    EXPECT_TRUE(clipboard.isPasteable());
    EXPECT_EQ(pasteable.count(), 1);

    clipboard.setText(QStringLiteral("unwatched"));
    EXPECT_FALSE(clipboard.isPasteable());
    ASSERT_TRUE(pasteable.wait(kWaitMs));
    EXPECT_TRUE(clipboard.isPasteable());
    EXPECT_EQ(pasteable.count(), 2);
}

TEST(QtClipboard, AnotherClientsCopyEndsOurOwnershipAndCanBeRestored)
{
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("ours"));
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    ClipboardSnapshot theirs;
    {
        OtherClientCopy copy("theirs");
        ASSERT_TRUE(changed.wait(kWaitMs));
        EXPECT_FALSE(clipboard.ownsContent());
        EXPECT_EQ(clipboard.text(), QStringLiteral("theirs"));
        theirs = clipboard.snapshot();
    }
    ASSERT_FALSE(theirs.isEmpty());

    clipboard.setText(QStringLiteral("dictated"));
    clipboard.restore(theirs);
    EXPECT_TRUE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), QStringLiteral("theirs"));
    EXPECT_EQ(readAsOtherClient(), "theirs");
}

TEST(QtClipboard, RestoreOffersEveryFormatOfTheSnapshot)
{
    QtClipboard clipboard;
    const ClipboardSnapshot snapshot{
        {{QStringLiteral("text/plain"), "plain words"}, {QStringLiteral("text/html"), "<b>bold words</b>"}}};
    clipboard.restore(snapshot);
    EXPECT_EQ(readAsOtherClient(QStringLiteral("text/html")), "<b>bold words</b>");
    EXPECT_EQ(readAsOtherClient(QStringLiteral("text/plain")), "plain words");

    clipboard.restore({});
    EXPECT_FALSE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), std::nullopt);
}

// Qt read text/plain through UTF8_STRING and served every plain-text target from that one text, so
// an owner's Latin-1 plain text came back as UTF-8; HTML in UTF-16 came back as UTF-8 as well.
TEST(QtClipboard, AnotherClientsTargetsComeBackByteForByte)
{
    const ClipboardSnapshot theirs{{
        {QStringLiteral("UTF8_STRING"), QStringLiteral("déjà vu 你好").toUtf8()},
        {QStringLiteral("text/plain"), "d\xe9j\xe0 vu"},
        {QStringLiteral("text/plain;charset=ISO-8859-1"), "d\xe9j\xe0 vu"},
        {QStringLiteral("STRING"), "d\xe9j\xe0 vu"},
        {QStringLiteral("text/html"), utf16WithBom(QStringLiteral("<b>déjà vu</b>"))},
        {QStringLiteral("image/png"), largeImage()},
    }};
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("ours"));
    ClipboardSnapshot snapshot;
    {
        OtherClientTargets owner(theirs);
        ASSERT_TRUE(owner.awaitOwned());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard.ownsContent(); }, kWaitMs));
        snapshot = clipboard.snapshot();
    }
    EXPECT_TRUE(snapshot == theirs);

    clipboard.setText(QStringLiteral("dictated"));
    clipboard.restore(snapshot);
    EXPECT_TRUE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), QStringLiteral("déjà vu 你好"));
    EXPECT_TRUE(clipboard.snapshot() == theirs);
    // Debian's xclip prints UTF-16 text as UTF-8: the HTML is read as bytes on a connection of its own.
    for (const auto &[target, bytes] : theirs.formats) {
        if (target != QLatin1String("text/html")) {
            EXPECT_TRUE(readAsOtherClient(target) == bytes) << target.toStdString();
        }
    }
    EXPECT_TRUE(x11selection::readClipboard(kWaitMs) == theirs);
    // Served from a thread of its own: a read by Qt on this thread is answered too, once Qt has
    // heard that its own text is no longer the clipboard's.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, kWaitMs));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("déjà vu 你好"));
}

TEST(QtClipboard, AnOwnerThatNeverAnswersDoesNotHangTheSnapshot)
{
    QtClipboard clipboard;
    OtherClientCopy copy("stalled");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.text() == QStringLiteral("stalled"); }, kWaitMs));
    copy.stop();

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(clipboard.snapshot().isEmpty());
    // One read's deadline, not one per target; far below what would look like a hang.
    EXPECT_LT(elapsed.elapsed(), 4 * QtClipboard::kReadTimeoutMs);

    // Our snapshot stays bounded while the stalled owner still holds the clipboard; Qt's text read
    // would wait out Qt's own time-out, so it asks only once the next copy took over.
    OtherClientCopy next("next");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard.snapshot().isEmpty(); }, kWaitMs));
    EXPECT_EQ(clipboard.text(), QStringLiteral("next"));
}

// Our own text taken for the user's (an earlier paste's, still on the clipboard) goes back under
// every plain-text target Qt served it under.
TEST(QtClipboard, OurTextTakenAsTheUsersComesBackUnderEachTextTarget)
{
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("grüße"));
    const ClipboardSnapshot ours = clipboard.snapshot();

    clipboard.setText(QStringLiteral("dictated"));
    clipboard.restore(ours);
    EXPECT_EQ(QString::fromUtf8(readAsOtherClient(QStringLiteral("UTF8_STRING"))), QStringLiteral("grüße"));
    EXPECT_EQ(QString::fromUtf8(readAsOtherClient(QStringLiteral("text/plain"))), QStringLiteral("grüße"));
    EXPECT_EQ(QString::fromLatin1(readAsOtherClient(QStringLiteral("STRING"))), QStringLiteral("grüße"));
}

// X11 answers TARGETS and TIMESTAMP about a selection; copied as data they were offered twice
// once the snapshot went back.
TEST(QtClipboard, SnapshotTakesOnlyRealFormatsNotTheMetaTargets)
{
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("ours"));
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    ClipboardSnapshot theirs;
    {
        OtherClientCopy copy("theirs");
        ASSERT_TRUE(changed.wait(kWaitMs));
        theirs = clipboard.snapshot();
    }
    QStringList formats;
    for (const auto &[format, data] : theirs.formats)
        formats << format;
    EXPECT_FALSE(formats.contains(QStringLiteral("TARGETS"))) << formats.join(u' ').toStdString();
    EXPECT_FALSE(formats.contains(QStringLiteral("TIMESTAMP"))) << formats.join(u' ').toStdString();

    clipboard.restore(theirs);
    const QList<QByteArray> targets = readAsOtherClient(QStringLiteral("TARGETS")).split('\n');
    for (const QByteArray &target : targets)
        EXPECT_EQ(targets.count(target), 1) << target.toStdString();
    EXPECT_EQ(readAsOtherClient(), "theirs");
}

}  // namespace
}  // namespace parlendo
