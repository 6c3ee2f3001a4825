/*
 * Checks, without a running sway, how the focused window is picked out of the JSON tree sway
 * reports. Recorded trees go through focusedViewInTree, whose result has three outcomes: a view, a
 * success holding no view, and an error. The tests keep the last two apart, since an empty
 * workspace is a valid answer and unreadable data is not.
 */
#include "platform/appidentity/linux/swayfrontwindow.h"

#include <QFile>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// A file that can't be opened gives empty bytes, which the caller's ASSERT reports before anything
// is parsed.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PARLENDO_FIXTURES_DIR "/sway/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Trees sway 1.7 answered with a GTK 3 window of its own (pid 16639, node 5) and one under
// XWayland (pid 16706, node 6) on workspace 1.
TEST(SwayTree, TheFocusedWindowIsTheOneKeysGoTo)
{
    struct Case {
        const char *name;
        const char *file;
        std::optional<SwayView> expected;
    };
    const Case cases[] = {
        {"native window", "tree-native-focused.json", SwayView{5, 16639, QStringLiteral("gtk3_text_window.py")}},
        {"XWayland window, named by its class", "tree-xwayland-focused.json",
         SwayView{6, 16706, QStringLiteral("Gtk3_text_window.py")}},
        {"an empty workspace", "tree-empty-workspace-focused.json", std::nullopt},
        {"the workspace around the windows", "tree-parent-focused.json", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray tree = fixture(c.file);
        ASSERT_FALSE(tree.isEmpty());
        const Result<std::optional<SwayView>> view = focusedViewInTree(tree);
        ASSERT_TRUE(view.ok()) << view.error().logText().toStdString();
        EXPECT_EQ(*view, c.expected);
    }
}

TEST(SwayTree, AnAnswerThatIsNoTreeFails)
{
    // No text at all, valid JSON that is a list and not a tree, and a tree cut off midway all end
    // in the same error code.
    for (const char *answer : {"", "[{\"success\": true}]", "{\"id\": 1, \"focused\": tru"}) {
        SCOPED_TRACE(answer);
        const Result<std::optional<SwayView>> view = focusedViewInTree(answer);
        ASSERT_FALSE(view.ok());
        EXPECT_EQ(view.error().code, QStringLiteral("sway.bad-tree"));
    }
}

}  // namespace
}  // namespace parlendo
