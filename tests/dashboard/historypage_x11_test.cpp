// The history page on a real X server (Xvfb): screenshots in English and Chinese, scrolled so
// that a day's header is pinned over the rows. They go to PARLENDO_SCREENSHOT_DIR for a person to
// look at.
#include "historypagewindow.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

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
    int n = 0;
    for (int day : {0, -1, -4, -9}) {
        for (int i = 0; i < 5; ++i, ++n)
            page.add(texts.at(n % texts.size()), page.at(day, 18 - 2 * i, 7 + i));
    }
    page.add(QStringLiteral("Last year's entry on this very day."), page.at(0, 12, 0).addYears(-1));
}

class HistoryPageOnX11 : public testing::TestWithParam<AppSupportedLocale> {};

TEST_P(HistoryPageOnX11, ScrolledUnderAPinnedHeader)
{
    HistoryPageWindow page(GetParam());
    fill(page);
    ASSERT_EQ(page.load().toStdString(), "");
    page.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window()));

    QQuickItem *list = page.item("historyList");
    ASSERT_TRUE(list);
    list->setProperty("contentY", 260);
    QTest::qWait(200);  // let the scene graph draw the scrolled list
    const QImage shot = page.window().grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), page.window().size() * page.window().devicePixelRatio());
    EXPECT_GT(list->property("contentY").toReal(), 0);

    const QString dir = QStringLiteral(PARLENDO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("history-%1.png").arg(rawValue(GetParam())))));
}

INSTANTIATE_TEST_SUITE_P(Locales, HistoryPageOnX11, testing::Values(AppSupportedLocale::en, AppSupportedLocale::zhHans),
                         [](const auto &info) { return QString(rawValue(info.param)).remove('-').toStdString(); });

}  // namespace
}  // namespace parlendo
