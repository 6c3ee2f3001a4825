#include "platform/clipboard/linux/qtclipboard.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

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

private:
    QProcess m_xclip;
};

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
    EXPECT_EQ(readAsOtherClient(), "plain words");

    clipboard.restore({});
    EXPECT_FALSE(clipboard.ownsContent());
    EXPECT_EQ(clipboard.text(), std::nullopt);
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
