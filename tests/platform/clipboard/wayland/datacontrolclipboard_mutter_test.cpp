// mutter offers no data-control protocol: the clipboard says so and stays empty and harmless.
#include "platform/clipboard/wayland/datacontrolclipboard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Runs the same checks on two ways open() can fail: the code must name the cause, and the write
// and reads that follow must behave as on an empty clipboard.
TEST(DataControlClipboardWithoutProtocol, SaysWhyAndStaysEmpty)
{
    struct Case {
        const char *name;
        QString socket;
        const char *code;
    };
    const Case cases[] = {
        {"a compositor without data-control", {}, "clipboard.no-data-control"},
        {"no compositor at all", QStringLiteral("/nonexistent/wayland-0"), "wayland.connect-failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataControlClipboard clipboard(c.socket);
        // Watches from before open(), so the count of 0 below covers the failed open as well as
        // the dropped setText().
        QSignalSpy changed(&clipboard, &Clipboard::changed);
        const Result<void> opened = clipboard.open();
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code.toStdString(), c.code);
        EXPECT_FALSE(opened.error().message.isEmpty());
        EXPECT_FALSE(clipboard.isOpen());

        clipboard.setText(QStringLiteral("nowhere"));
        EXPECT_FALSE(clipboard.ownsContent());
        EXPECT_EQ(clipboard.text(), std::nullopt);
        EXPECT_TRUE(clipboard.snapshot().isEmpty());
        EXPECT_EQ(changed.count(), 0);
        // Fatal, since the next line dereferences the optional; its code has to match the one
        // open() returned.
        ASSERT_TRUE(clipboard.unavailableReason());
        EXPECT_EQ(clipboard.unavailableReason()->code.toStdString(), c.code);
    }
}

}  // namespace
}  // namespace parlendo
