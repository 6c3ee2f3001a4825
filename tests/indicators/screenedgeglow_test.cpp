/*
 * Checks the screen edge glow from its formulas up to the finished panel: colour parsing, level
 * smoothing, the rendered band, then show, hide and phase changes. The model tests pass in times
 * and levels directly. The fixture tests drive the indicator through a fake scheduler and ask the
 * model for its state at the seconds counted on that same clock. Fades, springs and level delivery
 * depend on that clock, so the tests advance it or run its due work before they expect a result.
 */
#include "core/fake/fakescheduler.h"
#include "indicators/screenedgeglowindicator.h"
#include "platform/overlay/fake/fakeoverlaywindows.h"
#include "platform/screens/fake/fakescreens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace parlendo;
using std::chrono::milliseconds;

TEST(ScreenEdgeGlowModel, ColourFromHexTrimsAndReadsLeadingDigits)
{
    struct Case {
        const char *hex;
        QRgb rgb;
    };
    // Reading stops at the first character that is not a hex digit, and no digits give black.
    // Short input is not expanded: "#12" is 0x000012. Of longer input the low 24 bits count, so
    // "abcdef012345" gives 0x012345, and seventeen Fs, too many for 64 bits, still give white.
    const Case cases[] = {
        {"#FF6778", 0xFF6778},
        {"FF6778", 0xFF6778},
        {" ff6778\n", 0xFF6778},
        {"0xFF6778", 0xFF6778},
        {"FF6778zz", 0xFF6778},
        {"#12", 0x000012},
        {"zz", 0x000000},
        {"", 0x000000},
        {"##", 0x000000},
        {"abcdef012345", 0x012345},
        {"FFFFFFFFFFFFFFFFF", 0xFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        const QColor colour = ScreenEdgeGlowModel::colorFromHex(QString::fromLatin1(c.hex));
        // QRgb carries the alpha in its top byte; the mask removes it so that the table can list
        // plain colours.
        EXPECT_EQ(colour.rgb() & 0xFFFFFF, c.rgb);
        EXPECT_EQ(colour.alpha(), 255);
    }
}

TEST(ScreenEdgeGlowModel, LevelIsScaledLimitedAndSmoothedFasterUpThanDown)
{
    EXPECT_EQ(ScreenEdgeGlowModel::scaledLevel(-0.5f), 0);
    EXPECT_EQ(ScreenEdgeGlowModel::scaledLevel(1), 1);
    // The gain is 1.8: 0.25 becomes 0.45, and 1 would become 1.8 but is limited to 1.
    EXPECT_FLOAT_EQ(ScreenEdgeGlowModel::scaledLevel(0.25f), 0.45f);
    // A NaN must not get through, since smoothing would carry it into the levels that follow.
    EXPECT_EQ(ScreenEdgeGlowModel::scaledLevel(std::numeric_limits<float>::quiet_NaN()), 0);

    ScreenEdgeGlowModel model;
    model.deliverLevel(1);
    // Rising covers 0.3 of the remaining gap per delivery: 0 to 0.3, then 0.3 + 0.3 × 0.7 = 0.51.
    EXPECT_FLOAT_EQ(model.smoothedLevel(), 0.3f);
    model.deliverLevel(1);
    EXPECT_FLOAT_EQ(model.smoothedLevel(), 0.51f);
    model.deliverLevel(0);
    // Falling keeps 0.85 of the old value, half the speed of the rise.
    EXPECT_FLOAT_EQ(model.smoothedLevel(), 0.51f * 0.85f);
    // The audio level is the latest scaled input without smoothing, so it drops to 0 at once.
    EXPECT_EQ(model.audioLevel(), 0);
}

TEST(ScreenEdgeGlowModel, BandHugsTheEdgesAndReachesDeeperWhenLoud)
{
    ScreenEdgeGlowModel model;
    // The glow starts at time 0 and is rendered at 1000 s, long after it has faded in.
    model.setAnimating(true, 0);
    model.render(QSize(1280, 800), 2, 1000);
    const QImage quiet = model.field();
    // The field is an eighth of the display in both directions, 1280 / 8 by 800 / 8, and the pixel
    // ratio of 2 does not enlarge it.
    ASSERT_EQ(quiet.size(), QSize(160, 100));
    EXPECT_GT(qAlpha(quiet.pixel(80, 0)), 200);  // the top edge's middle
    EXPECT_EQ(qAlpha(quiet.pixel(80, 50)), 0);   // the display's middle
    // Row 4 of the field is 32 below the display's top edge: outside the quiet band, inside the
    // loud one.
    EXPECT_EQ(qAlpha(quiet.pixel(80, 4)), 0);

    // After thirty deliveries the smoothed level is 1 - 0.7^30, practically 1.
    for (int i = 0; i < 30; ++i)
        model.deliverLevel(1);
    model.render(QSize(1280, 800), 2, 1000);
    EXPECT_GT(qAlpha(model.field().pixel(80, 4)), 20);
    EXPECT_EQ(qAlpha(model.field().pixel(80, 50)), 0);
    EXPECT_GT(ScreenEdgeGlowModel::bandDepth(1), ScreenEdgeGlowModel::bandDepth(0));
}

namespace {

class ScreenEdgeGlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_screens.setScreens({{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772), 1},
                              {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040), 1}});
        m_screens.setCursorPosition(QPoint(2000, 500));
    }

    // The newest panel; it needs at least one show first, as with no window the index would be -1.
    FakeOverlayWindow &panel() { return m_windows.live(m_windows.created().size() - 1); }
    double seconds() const { return std::chrono::duration<double>(m_scheduler.now() - m_start).count(); }

    FakeScheduler m_scheduler;
    // Initialised from the scheduler's clock, so it has to be declared after m_scheduler.
    const Scheduler::Clock::time_point m_start = m_scheduler.now();
    FakeScreens m_screens;
    FakeOverlayWindows m_windows;
    ScreenEdgeGlowIndicator m_glow{m_windows, m_screens, m_scheduler};
};

}  // namespace

TEST_F(ScreenEdgeGlowTest, CoversTheWholeDisplayLettingClicksThroughAndSpringsIn)
{
    m_glow.hide();  // never shown: only the model hears it
    EXPECT_TRUE(m_windows.created().isEmpty());
    m_glow.show(std::nullopt);
    ASSERT_EQ(m_windows.created().size(), 1);
    // The full display, including the 40 at the bottom that the usable area leaves out.
    EXPECT_EQ(panel().geometry(), QRect(1280, 0, 1920, 1080));
    EXPECT_EQ(panel().input(), OverlayInput::clickThrough);
    EXPECT_TRUE(panel().calls().contains("keepComposited"));
    // The middle of the left edge belongs to the mask, the centre of the display does not.
    EXPECT_TRUE(panel().mask().contains(QPoint(2, 540)));
    EXPECT_FALSE(panel().mask().contains(QPoint(960, 540)));
    EXPECT_TRUE(panel().isVisible());
    // The panel is mapped while still transparent; the opacity rises as the clock advances.
    EXPECT_EQ(panel().contentOpacity(), 0);

    m_scheduler.advance(milliseconds(500));
    EXPECT_EQ(panel().contentOpacity(), 1);
    EXPECT_TRUE(m_glow.isAnimating());
    const double now = seconds();
    EXPECT_GT(m_glow.glowModel().visibility(now), 0.95);
    EXPECT_EQ(m_glow.glowModel().field().size(), QSize(240, 135));
}

TEST_F(ScreenEdgeGlowTest, HideThenShowWithinTheFadeKeepsThePanel)
{
    m_glow.show(std::nullopt);
    m_scheduler.advance(milliseconds(600));
    m_glow.hide();
    // The fade-out is still running after 200 ms, so its completion is pending when the second
    // show arrives.
    m_scheduler.advance(milliseconds(200));
    m_glow.show(std::nullopt);
    // A full second lets a completion left over from the hide come due; it must not unmap the
    // panel.
    m_scheduler.advance(milliseconds(1000));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().contentOpacity(), 1);
    EXPECT_TRUE(m_glow.isAnimating());
    EXPECT_GT(m_glow.glowModel().visibility(seconds()), 0.99);

    m_glow.hide();
    // Without a new show, 350 ms are enough to finish the fade and stop the animation.
    m_scheduler.advance(milliseconds(350));
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(m_glow.isAnimating());
    EXPECT_LT(m_glow.glowModel().visibility(seconds()), 0.5);
}

TEST_F(ScreenEdgeGlowTest, LevelsAreSmoothedOnTheNextTurnOfTheEventLoop)
{
    m_glow.updateLevel(0.5f);
    // The level waits on the scheduler until its due work runs.
    EXPECT_EQ(m_glow.glowModel().smoothedLevel(), 0);
    m_scheduler.runDue();
    // 0.5 × 1.8 = 0.9 is the scaled level, and the first smoothing step takes 0.3 of it.
    EXPECT_FLOAT_EQ(m_glow.glowModel().smoothedLevel(), 0.27f);
    EXPECT_FLOAT_EQ(m_glow.glowModel().audioLevel(), 0.9f);
}

TEST_F(ScreenEdgeGlowTest, SamePhaseTwiceChangesNothing)
{
    ScreenEdgeGlowModel &model = m_glow.glowModel();
    const auto recording = ScreenEdgeGlowModel::palette(FloatingIndicatorPhase::recording);
    const auto error = ScreenEdgeGlowModel::palette(FloatingIndicatorPhase::error);
    // Recording is the phase a new model starts in, so setting it reports no change.
    EXPECT_FALSE(model.setPhase(FloatingIndicatorPhase::recording, seconds()));
    EXPECT_EQ(model.shownPalette(seconds()), recording);

    m_glow.setPhase(FloatingIndicatorPhase::error);
    m_scheduler.advance(milliseconds(450));
    const auto halfway = model.shownPalette(seconds());
    EXPECT_NE(halfway, recording);
    EXPECT_NE(halfway, error);
    // Had this started the cross-fade again, the 450 ms below would not reach the error palette;
    // both halves together make 900 ms.
    m_glow.setPhase(FloatingIndicatorPhase::error);  // no new cross-fade from here
    EXPECT_EQ(model.shownPalette(seconds()), halfway);
    m_scheduler.advance(milliseconds(450));
    EXPECT_EQ(model.shownPalette(seconds()), error);
}

TEST_F(ScreenEdgeGlowTest, ShowOnAnotherDisplayRebuildsThePanelThere)
{
    m_glow.show(std::nullopt);
    // The second show comes while the first panel is still springing in.
    m_scheduler.advance(milliseconds(100));
    m_screens.setCursorPosition(QPoint(10, 10));
    m_glow.show(std::nullopt);
    ASSERT_EQ(m_windows.created().size(), 2);
    EXPECT_FALSE(m_windows.created().first());  // the first display's panel is gone
    EXPECT_EQ(panel().geometry(), QRect(0, 0, 1280, 800));
    m_scheduler.advance(milliseconds(600));
    // The new panel reaches full opacity by itself, though the fade began on the old one.
    EXPECT_EQ(panel().contentOpacity(), 1);
    EXPECT_EQ(m_glow.glowModel().field().size(), QSize(160, 100));
}
