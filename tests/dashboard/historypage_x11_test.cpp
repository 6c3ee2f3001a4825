// The history page on a real X server (Xvfb) in each standard look, scrolled so that a day's
// header is pinned over the rows, compared with reference images.
#include "historypagewindow.h"
#include "referenceimage.h"
#include "screenshotlooks.h"
#include "settledshot.h"

#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Adds 21 entries, enough to scroll: five on each of four days and one from a year ago.
void fill(HistoryPageWindow &page)
{
    const QStringList texts{
        QStringLiteral("Remind me to send the quarterly report to Anna before Friday."),
        QStringLiteral("今天下午三点开会，记得带上设计稿。"),
        QStringLiteral("The build is green again after the cache fix."),
        QStringLiteral("Buy milk, eggs and a loaf of bread on the way home."),
        QStringLiteral("把会议纪要整理一下发到群里。"),
        QStringLiteral("A longer dictated note that runs over several lines so that the row shows how the text "
                       "wraps and is cut after the third line of the entry, with the rest left for the copy "
                       "button to put on the clipboard in full. It keeps going for a while longer still."),
    };
    // Runs on across the days, so the six texts rotate and each day starts with a different one:
    // day 0 with text 0, day -1 with text 5, day -4 with text 4.
    int n = 0;
    for (int day : {0, -1, -4, -9}) {
        // Gives 18:07, 16:08, 14:09, 12:10 and 10:11, newest first.
        for (int i = 0; i < 5; ++i, ++n)
            page.add(texts.at(n % texts.size()), page.at(day, 18 - 2 * i, 7 + i));
    }
    page.add(QStringLiteral("Last year's entry on this very day."), page.at(0, 12, 0).addYears(-1));
}

class HistoryPageOnX11 : public testing::TestWithParam<test::Look> {};

TEST_P(HistoryPageOnX11, ScrolledUnderAPinnedHeader)
{
    const test::Look &look = GetParam();
    HistoryPageWindow page(look.locale, look.size);
    page.settings.setAppearance(look.appearance);
    page.window().setColor(test::windowBackground(look.appearance));
    fill(page);
    // Comparing the text, not just its emptiness, puts the QML errors into the failure message.
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));

    QQuickItem *list = page.item("historyList");
    ASSERT_TRUE(list);
    list->setProperty("contentY", 260);
    const QImage shot = test::settledShot(page.window());
    // Checked after settling: a list that had gone back to the top would show no header pinned
    // over rows.
    EXPECT_GT(list->property("contentY").toReal(), 0);
    test::expectMatchesReference(shot, QStringLiteral("history-scrolled-") + look.name);
}

// GoogleTest allows only letters, digits and underscores in these names, so hyphens are dropped;
// the reference image keeps the look's full name.
INSTANTIATE_TEST_SUITE_P(Looks, HistoryPageOnX11, testing::ValuesIn(test::standardLooks()),
                         [](const auto &info) { return QString(info.param.name).remove('-').toStdString(); });

}  // namespace
}  // namespace parlendo
