/*
 * Checks how an indicator finds its screen and position, first through free functions on plain
 * rectangles, then through ScreenLocator on fake screens. The free functions take screen frames
 * with y growing upwards but anchors with y growing downwards, so an anchor is flipped before it
 * is compared. ScreenLocator wraps this for Qt's layout, where y grows downwards, and also
 * converts anchors given in physical pixels. An anchor decides before the mouse does, and the
 * fallbacks differ between choosing a screen and placing the floating indicator.
 */
#include "indicators/screenlocator.h"
#include "platform/screens/fake/fakescreens.h"

#include <gtest/gtest.h>

using namespace parlendo;

namespace {

struct IndexCase {
    const char *name;
    // The order matters: ties go to the earlier screen, and the expected value is an index into
    // this list.
    QList<QRectF> frames;          // up coordinates
    std::optional<QRectF> anchor;  // y down from the top edge
    QPointF mouse;
    int expected;
};

const QRectF kLeft(0, 0, 1000, 800);
const QRectF kRight(1000, 0, 1000, 800);
// Its top is at 400 while the left screen reaches 800, which leaves a gap above it that belongs to
// no screen.
const QRectF kShortRight(1000, 0, 1000, 400);

}  // namespace

TEST(ScreenLocator, ChoosesTheScreenOfTheAnchorOrTheMouse)
{
    // A screen includes its minimum edges but not its maximum ones, so a centre at x = 1000
    // belongs to the right screen. In the first gap case the anchor flips to y 300 to 900 with its
    // centre at (1090, 600). It covers 10 × 500 = 5000 of the left screen and 190 × 100 = 19000 of
    // the right one, which wins. In the second both overlaps are 25000 and the earlier screen
    // stays.
    const IndexCase cases[] = {
        {"one screen, anchor anywhere", {kLeft}, QRectF(5000, 5000, 10, 10), {}, 0},
        {"centre on the shared edge goes to the screen starting there",
         {kLeft, kRight},
         QRectF(990, 100, 20, 10),
         {},
         1},
        {"centre inside the second screen", {kLeft, kRight}, QRectF(1500, 100, 20, 10), {}, 1},
        {"anchor off every screen: nearest to its centre", {kLeft, kRight}, QRectF(2500, 100, 20, 10), {}, 1},
        {"equal distances keep the earlier screen",
         {QRectF(0, 0, 100, 100), QRectF(200, 0, 100, 100)},
         QRectF(145, 0, 10, 100),
         {},
         0},
        // The centre lies in the gap above the shorter screen; the anchor covers more of it.
        {"centre in a gap: larger overlap wins", {kLeft, kShortRight}, QRectF(990, -100, 200, 600), {}, 1},
        {"centre in a gap: equal overlaps keep the earlier screen",
         {kLeft, kShortRight},
         QRectF(950, -100, 300, 600),
         {},
         0},
        {"zero-size anchor on a screen: its centre decides", {kLeft, kRight}, QRectF(1200, 300, 0, 0), {}, 1},
        {"zero-size anchor off every screen: nearest", {kLeft, kRight}, QRectF(2100, 300, 0, 0), {}, 1},
        {"no anchor: the screen under the mouse", {kLeft, kRight}, std::nullopt, QPointF(1500, 10), 1},
        {"no anchor, mouse on a maximum edge only", {kLeft, kRight}, std::nullopt, QPointF(2000, 10), 0},
        {"no anchor, mouse off every screen: the first", {kLeft, kRight}, std::nullopt, QPointF(-50, -50), 0},
        {"no screens", {}, QRectF(0, 0, 10, 10), {}, 0},
    };
    for (const IndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The search for the nearest screen is for anchors: a mouse at x = 2000 touches the right
        // screen's edge, yet the result is the first.
        EXPECT_EQ(indicatorScreenIndex(c.anchor, c.frames, 0, c.mouse), c.expected);
    }
}

TEST(ScreenLocator, FlipUsesTheLargestTopEdgeOfAllScreens)
{
    const QList<QRectF> frames{QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 1200)};
    // The highest top edge is 1200, though the rectangle lies over the screen of 800: 1200 - 0 -
    // 20 = 1180.
    EXPECT_EQ(flipAccessibilityRect(QRectF(10, 0, 50, 20), frames), QRectF(10, 1180, 50, 20));
    // With no screens the top edge counts as 0, so only the height is subtracted.
    EXPECT_EQ(flipAccessibilityRect(QRectF(10, 0, 50, 20), {}), QRectF(10, -20, 50, 20));
}

TEST(ScreenLocator, NearestScreenMeasuresToTheEdges)
{
    const QList<QRectF> frames{QRectF(0, 0, 100, 100), QRectF(300, 0, 100, 100)};
    EXPECT_EQ(nearestScreenIndex(QPointF(250, 50), frames), 1);  // 50 from the second, 150 from the first
    EXPECT_EQ(nearestScreenIndex(QPointF(100, 50), frames), 0);  // on a maximum edge: distance 0
    EXPECT_EQ(nearestScreenIndex(QPointF(500, 50), {}), 0);
}

TEST(ScreenLocator, FloatingOriginFallsBackToTheMainScreenWhereIndicatorScreenTakesTheFirst)
{
    const QList<QRectF> frames{kLeft, kRight};
    const QList<QRectF> usable{QRectF(0, 50, 1000, 750), QRectF(1000, 30, 1000, 770)};
    const QPointF nowhere(-500, -500);
    EXPECT_EQ(indicatorScreen(std::nullopt, frames, nowhere), 0);
    // The main screen has index 1: x is the middle of its usable area less half the width, 1000 +
    // 500 - 55, and y is 80 above its bottom, 30 + 80. The mouse is on no screen, where
    // indicatorScreen answers 0 instead.
    EXPECT_EQ(floatingIndicatorOrigin(std::nullopt, frames, usable, 1, nowhere, 110), QPointF(1445, 110));
    // A main screen that is not in the list gives the first.
    EXPECT_EQ(floatingIndicatorOrigin(std::nullopt, frames, usable, 7, nowhere, 110), QPointF(445, 130));
    // The anchor's centre at x = 1510 beats main screen 0.
    EXPECT_EQ(floatingIndicatorOrigin(QRectF(1500, 100, 20, 10), frames, usable, 0, nowhere, 110), QPointF(1445, 110));
}

TEST(ScreenLocator, NoScreensGiveNoScreenAndTheZeroOrigin)
{
    EXPECT_EQ(indicatorScreen(QRectF(1, 2, 3, 4), {}, {}), std::nullopt);
    EXPECT_EQ(floatingIndicatorOrigin(QRectF(1, 2, 3, 4), {}, {}, std::nullopt, {}, 110), QPointF(0, 0));

    FakeScreens screens;
    const ScreenLocator locator(screens);
    EXPECT_EQ(locator.indicatorScreen(QRect(1, 2, 3, 4)), std::nullopt);
    // The zero origin is a bottom-left corner with y up; Qt needs the top-left with y down, hence
    // minus the height of 134.
    EXPECT_EQ(locator.floatingIndicatorPosition(QRect(1, 2, 3, 4), QSize(110, 134)), QPoint(0, -134));
}

TEST(ScreenLocator, ConvertsQtLayoutAndScaledAnchorsAtTheEdge)
{
    // A 1280 × 800 screen and, right of it, one of 1920 × 1080 pixels at device pixel ratio 2, which
    // Qt lays out as 960 × 540 from the same top-left corner.
    FakeScreens screens;
    // Counted in pixels the second screen covers x 1280 to 3200, in Qt's layout 1280 to 2240.
    screens.setScreens(
        {{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770), 1}, {QRect(1280, 0, 960, 540), QRect(1280, 0, 960, 520), 2}});
    screens.setCursorPosition(QPoint(100, 100));
    const ScreenLocator locator(screens);

    // AT-SPI reports root pixels: (2240, 540) is the middle of the second screen.
    const QRect anchor(2240, 540, 200, 40);
    // Converted, the anchor starts at 1280 + (2240 - 1280) / 2 = 1760, well inside; taken as
    // layout coordinates it would begin past the right edge.
    EXPECT_EQ(locator.indicatorScreen(anchor)->frame, QRect(1280, 0, 960, 540));
    // Centred on the second screen's usable area, 80 above its bottom edge (520).
    EXPECT_EQ(locator.floatingIndicatorPosition(anchor, QSize(110, 134)), QPoint(1705, 520 - 80 - 134));
    // Without an anchor the mouse decides; the topmost pixel row still counts as on the screen.
    screens.setCursorPosition(QPoint(1300, 0));
    // Row 0 becomes the screen's maximum edge once y is flipped, and that edge is normally
    // outside, so this pointer position needs its own care.
    EXPECT_EQ(locator.floatingIndicatorPosition(std::nullopt, QSize(110, 134)), QPoint(1705, 306));
    // An anchor off every screen lands on the nearest one.
    EXPECT_EQ(locator.indicatorScreen(QRect(9000, 100, 10, 10))->frame, QRect(1280, 0, 960, 540));
}

TEST(ScreenLocator, AsksForThePointerAndTheActiveWindowOnlyWhenTheyDecide)
{
    const ScreenInfo left{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770), 1};
    const ScreenInfo right{QRect(1280, 0, 1280, 800), QRect(1280, 0, 1280, 770), 1};
    struct Case {
        const char *name;
        QList<ScreenInfo> screens;
        std::optional<QRect> anchor;
        QPoint cursor;
        // Exact numbers of reads, so an additional query fails the test even when the position
        // comes out right.
        int cursorReads;
        int mainScreenReads;
    };
    // With one display there is nothing to choose, and an anchor settles the choice without the
    // pointer. The main screen is asked for when the pointer is on no display.
    const Case cases[] = {
        {"one display, no anchor", {left}, std::nullopt, QPoint(10, 10), 0, 0},
        {"two displays, an anchor", {left, right}, QRect(1500, 100, 200, 40), QPoint(10, 10), 0, 0},
        {"two displays, no anchor, the pointer on one", {left, right}, std::nullopt, QPoint(1500, 10), 1, 0},
        {"two displays, no anchor, the pointer on none", {left, right}, std::nullopt, QPoint(-50, -50), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so the read counters start at zero.
        FakeScreens screens;
        screens.setScreens(c.screens);
        screens.setCursorPosition(c.cursor);
        const ScreenLocator locator(screens);
        (void)locator.floatingIndicatorPosition(c.anchor, QSize(110, 134));
        EXPECT_EQ(screens.cursorReads, c.cursorReads);
        EXPECT_EQ(screens.mainScreenReads, c.mainScreenReads);
        // The count starts over because indicatorScreen does its own pointer query, which is
        // checked separately.
        screens.cursorReads = 0;
        (void)locator.indicatorScreen(c.anchor);
        EXPECT_EQ(screens.cursorReads, c.cursorReads);
    }
}
