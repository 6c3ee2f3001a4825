// The floating panel's fitting maths.
#include "translator/panelfitting.h"

#include <QList>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(PanelFitting, FittedSizes)
{
    const QSizeF maximum = PanelFitting::maximumSize({1920, 1050});  // width-capped at 1100
    ASSERT_DOUBLE_EQ(maximum.width(), 1100);
    ASSERT_DOUBLE_EQ(maximum.height(), 618.75);
    struct Case {
        const char *name;
        QSizeF current;
        qreal content;
        std::optional<QSizeF> expected;
    };
    const QList<Case> cases{
        {"content grows from 200 to 400", {373, 210}, 400, QSizeF(400 * 16.0 / 9.0, 400)},
        {"a fractional height is rounded up", {711.111, 400}, 400.2, QSizeF(401 * 16.0 / 9.0, 401)},
        {"more than the maximum stops at it", {711.111, 400}, 2000, QSizeF(1100, 618.75)},
        {"less than the minimum height", {711.111, 400}, 20, QSizeF(210 * 16.0 / 9.0, 210)},
        {"within 0.9 points: no resize", {711.111 + 0.9, 400 - 0.9}, 400, std::nullopt},
        {"a full point off: resize", {711.111, 399}, 400, QSizeF(400 * 16.0 / 9.0, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QSizeF> fitted =
            PanelFitting::fittedSize(c.current, c.content, PanelFitting::kMinimumSize, maximum);
        ASSERT_EQ(fitted.has_value(), c.expected.has_value());
        if (fitted) {
            EXPECT_NEAR(fitted->width(), c.expected->width(), 0.01);
            EXPECT_NEAR(fitted->height(), c.expected->height(), 0.01);
        }
    }
}

TEST(PanelFitting, MaximumOnSmallScreensAndTheMinimumWidthRule)
{
    // 85 % of the visible height at 16:9 decides on a short screen, 70 % of the width on a narrow one.
    EXPECT_NEAR(PanelFitting::maximumSize({1280, 500}).width(), 500 * 0.85 * 16 / 9, 0.01);
    EXPECT_NEAR(PanelFitting::maximumSize({800, 1000}).width(), 560, 0.01);
    // The minimum width (373) wins over the height: 373 × 9 / 16.
    const std::optional<QSizeF> narrow =
        PanelFitting::fittedSize({0, 0}, 100, PanelFitting::kMinimumSize, {PanelFitting::kMaximumWidth, 0});
    ASSERT_TRUE(narrow.has_value());
    EXPECT_NEAR(narrow->width(), 373.33, 0.01);
    EXPECT_NEAR(narrow->height(), 210, 0.01);
}

TEST(PanelFitting, CentredOnTheVisibleAreaATenthAboveTheMiddle)
{
    // A second screen to the right of the first; Qt's y grows downwards.
    const QPointF origin = PanelFitting::centredOrigin(QRectF(1920, 30, 1280, 770), QSizeF(480, 270));
    EXPECT_DOUBLE_EQ(origin.x(), 1920 + 640 - 240);
    EXPECT_DOUBLE_EQ(origin.y(), 30 + 385 - 135 - 77);
}

TEST(PanelFitting, UserResizesAndTheirEnd)
{
    PanelFitting fitting;
    // A resize before any fit is recorded as the fitted size, not taken as the user's.
    fitting.noteResize({480, 270});
    EXPECT_FALSE(fitting.userOverrode());
    EXPECT_EQ(fitting.lastFittedSize(), QSizeF(480, 270));
    // Our own resize matches the size recorded just before it.
    fitting.recordFit({711.111, 400});
    fitting.noteResize({711.111, 400});
    fitting.noteResize({713, 400});  // under 2 points
    EXPECT_FALSE(fitting.userOverrode());
    fitting.noteResize({714.2, 400});  // the user drags the edge by 3 points
    EXPECT_TRUE(fitting.userOverrode());
    fitting.reset();  // hidden: fitting resumes
    EXPECT_FALSE(fitting.userOverrode());
    EXPECT_FALSE(fitting.lastFittedSize().has_value());
}

}  // namespace
}  // namespace parlendo
