/*
 * Checks that SessionClipboard passes text, change counts and signals through from whichever
 * clipboard it holds, before and after use() replaces the first fake with a second.
 */
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/clipboard/sessionclipboard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(SessionClipboard, TheClipboardInUseAnswersAndSignals)
{
    auto x11 = std::make_unique<FakeClipboard>();
    FakeClipboard *first = x11.get();
    SessionClipboard clipboard(std::move(x11));
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    QSignalSpy served(&clipboard, &Clipboard::contentServed);

    clipboard.setText(QStringLiteral("ours"));
    EXPECT_EQ(first->text(), QStringLiteral("ours"));
    first->serve();
    EXPECT_EQ(served.count(), 1);
    const quint64 countWithTheFirst = clipboard.changeCount();

    auto wayland = std::make_unique<FakeClipboard>();
    // Text taken over counts as another application's, which is why ownsContent() is false after
    // the switch.
    wayland->takeOverText(QStringLiteral("the user's"));
    FakeClipboard *second = wayland.get();
    clipboard.use(std::move(wayland));
    EXPECT_EQ(clipboard.text(), QStringLiteral("the user's"));
    EXPECT_FALSE(clipboard.ownsContent());
    EXPECT_GT(clipboard.changeCount(), countWithTheFirst);

    // Counted afresh here, so the test does not fix how many changes use() itself signals.
    const int changes = changed.count();
    clipboard.setText(QStringLiteral("dictated"));
    EXPECT_EQ(changed.count(), changes + 1);
    EXPECT_EQ(second->serve(), QStringLiteral("dictated"));
    // One serve from each fake.
    EXPECT_EQ(served.count(), 2);
}

}  // namespace
}  // namespace parlendo
