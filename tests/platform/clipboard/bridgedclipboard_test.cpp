#include "platform/clipboard/bridgedclipboard.h"
#include "platform/clipboard/fake/fakeclipboard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

class BridgedClipboardTest : public ::testing::Test {
protected:
    BridgedClipboardTest()
    {
        auto x11 = std::make_unique<FakeClipboard>();
        inner = x11.get();
        clipboard = std::make_unique<BridgedClipboard>(std::move(x11));
    }

    FakeClipboard *inner = nullptr;
    std::unique_ptr<BridgedClipboard> clipboard;
};

// mutter reads each new content of ours at once; with every read counted as a paste, the paste
// road took that read for the target's and put the old content back before the paste key came.
TEST_F(BridgedClipboardTest, TheCompositorsReadAfterEachWriteMakesItPasteableAndIsNoPaste)
{
    QSignalSpy pasteable(clipboard.get(), &Clipboard::pasteable);
    QSignalSpy served(clipboard.get(), &Clipboard::contentServed);
    EXPECT_TRUE(clipboard->isPasteable());

    clipboard->setText(QStringLiteral("dictated"));
    EXPECT_FALSE(clipboard->isPasteable());
    inner->serve();  // the compositor takes it over
    EXPECT_TRUE(clipboard->isPasteable());
    EXPECT_EQ(pasteable.count(), 1);
    EXPECT_EQ(served.count(), 0);
    inner->serve();  // a Wayland window pastes
    EXPECT_EQ(served.count(), 1);

    clipboard->restore({{{QStringLiteral("text/plain"), QByteArray("old")}}});
    EXPECT_FALSE(clipboard->isPasteable());
    inner->serve();
    EXPECT_EQ(pasteable.count(), 2);
    EXPECT_EQ(served.count(), 1);
}

TEST_F(BridgedClipboardTest, AnotherApplicationsCopyOrAClearedClipboardWaitsForNothing)
{
    QSignalSpy pasteable(clipboard.get(), &Clipboard::pasteable);
    QSignalSpy changed(clipboard.get(), &Clipboard::changed);
    clipboard->setText(QStringLiteral("dictated"));
    inner->takeOverText(QStringLiteral("copied elsewhere"));
    EXPECT_TRUE(clipboard->isPasteable());
    EXPECT_EQ(pasteable.count(), 1);
    EXPECT_EQ(changed.count(), 2);

    clipboard->setText(QStringLiteral("dictated"));
    clipboard->restore({});
    EXPECT_TRUE(clipboard->isPasteable());
}

}  // namespace
}  // namespace parlendo
