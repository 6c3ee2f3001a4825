/*
 * Checks the notch pill twice over: its spring and wave formulas as functions of time, and the
 * whole indicator on a fake scheduler, fake screens and fake overlay windows. The fixture tests
 * show the pill, move the fake clock and then read the shape from the model and the visibility,
 * geometry and mask from the panel. Time passes only through the scheduler's advance, so a check
 * made right after a call sees the state before the next animation step. Several tests interrupt
 * one animation with another, because a collapse finishes later than the call that starts it.
 */
#include "core/fake/fakescheduler.h"
#include "indicators/notchpillindicator.h"
#include "platform/overlay/fake/fakeoverlaywindows.h"
#include "platform/screens/fake/fakescreens.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace parlendo;
using std::chrono::milliseconds;

namespace {

// The spring's equation integrated step by step, to check the closed form against.
double integratedSpring(const DampedSpring &s, double until)
{
    double x = s.from;
    double v = s.initialVelocity;
    constexpr double kStep = 1e-5;
    // Stopping half a step early absorbs the rounding that builds up in t, so 0.05 s takes 5000
    // steps and not one more.
    for (double t = 0; t < until - kStep / 2; t += kStep) {
        const double a = (-s.stiffness * (x - s.to) - s.damping * v) / s.mass;
        // The velocity is updated first and the position then uses the new one, which keeps this
        // simple scheme stable for an oscillating spring.
        v += a * kStep;
        x += v * kStep;
    }
    return x;
}

}  // namespace

TEST(NotchPillModel, ExpandSpringOvershootsByAboutEightPercentAndSettlesAfterAbout081Seconds)
{
    const DampedSpring spring = NotchPillModel::expandSpring();
    for (const double t : {0.05, 0.1, 0.2, 0.3, 0.5, 0.8}) {
        SCOPED_TRACE(t);
        // The tolerance leaves room for the integration's own error at a step of 1e-5.
        EXPECT_NEAR(spring.value(t), integratedSpring(spring, t), 2e-4);
    }
    double peak = 0;
    // Scans the first second in steps of 0.1 ms; the spring runs from 0 to 1, so a peak of 1.08 is
    // an overshoot of eight percent.
    for (double t = 0; t < 1; t += 1e-4)
        peak = std::max(peak, spring.value(t));
    EXPECT_NEAR(peak, 1.08, 0.01);
    EXPECT_NEAR(spring.settlingTime(), 0.81, 0.02);
    // Settled means staying within 0.001 of the target from then on, not merely crossing it, so
    // the check goes on to 3 s. ASSERT stops at the first miss instead of reporting thousands.
    for (double t = spring.settlingTime() + 1e-3; t < 3; t += 1e-3)
        ASSERT_LE(std::abs(spring.value(t) - 1), 1e-3) << t;
}

TEST(NotchPillModel, WavesAreShapedByABellAndHeldInsideThePill)
{
    EXPECT_NEAR(NotchPillModel::envelope().front(), 0.039, 5e-4);
    EXPECT_NEAR(NotchPillModel::envelope().back(), 0.039, 5e-4);
    // Index 14 is the crest of the bell, where the envelope leaves the amplitude unscaled.
    EXPECT_DOUBLE_EQ(NotchPillModel::envelope().at(14), 1);
    for (const double t : {0.0, 1.3, 7.7}) {
        SCOPED_TRACE(t);
        // Breathing stays between 0.7 and 1, so 57 times it is at least 39.9 and the limit of 16
        // applies at these times.
        EXPECT_DOUBLE_EQ(NotchPillModel::waveAmplitude(0, 1, t), 16);  // (1 + 56) × breathing, held at 16
        // At t = 0 this is 0.85; at 7.7 the sine of 1.54 is almost 1, so breathing is close to its
        // maximum of 1.
        const qreal breathing = 0.85 + 0.15 * std::sin(t * 0.2);
        EXPECT_DOUBLE_EQ(NotchPillModel::waveAmplitude(0, 0, t), breathing);
    }
}

namespace {

class NotchPillTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The first display loses 28 at the top of its usable area, the second 40 at the bottom,
        // so a panel placed from the wrong rectangle or display shows up in its y.
        m_screens.setScreens({{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772), 1},
                              {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040), 1}});
        m_screens.setCursorPosition(QPoint(100, 100));
    }

    // Panels are numbered in order of creation: 0 is the first one made, 1 its replacement on
    // another display.
    FakeOverlayWindow &panel(int index) { return m_windows.live(index); }
    NotchPillModel &model() { return *m_notch.pillModel(); }

    FakeScheduler m_scheduler;
    FakeScreens m_screens;
    FakeOverlayWindows m_windows;
    // Holds references to the three fakes, so it is declared after them: built last and destroyed
    // first.
    NotchPillIndicator m_notch{m_windows, m_screens, m_scheduler};
};

}  // namespace

TEST_F(NotchPillTest, PanelHangsSixBelowTheTopOfTheUsableAreaAndGrowsFromTheDot)
{
    EXPECT_FALSE(m_notch.hasPillView());
    m_notch.setPhase(FloatingIndicatorPhase::error);  // before the first show: nothing
    // There is no anchor, so the pointer at (100, 100) picks the first display.
    m_notch.show(std::nullopt);
    ASSERT_EQ(m_windows.created().size(), 1);
    EXPECT_EQ(panel(0).geometry(), QRect(640 - 200, 28 + 6, 400, 68));
    EXPECT_EQ(panel(0).input(), OverlayInput::clickThrough);
    EXPECT_EQ(panel(0).source(), QUrl("qrc:/ParlendoAi/Indicators/NotchPill.qml"));
    EXPECT_TRUE(panel(0).isVisible());
    // The error phase set before the show has left no trace.
    EXPECT_EQ(model().phase(), FloatingIndicatorPhase::recording);
    EXPECT_EQ(model().shape(), model().dotShape());
    // Dot and pill share the centre (200, 34), the middle of the 400 × 68 panel, so the growth
    // spreads evenly to both sides.
    EXPECT_EQ(model().dotShape().rect, QRectF(192, 26, 16, 16));
    // The radius of 18 is half the height of 36, which makes the ends round.
    EXPECT_EQ(model().pillShape(), (NotchPillModel::Shape{QRectF(80, 16, 240, 36), 18}));

    m_scheduler.advance(milliseconds(100));
    const qreal grown = model().expandSpring().value(0.1);
    // The width runs from the dot's 16 to the pill's 240, a difference of 224 scaled by the
    // spring's value after 0.1 s.
    EXPECT_NEAR(model().shape().rect.width(), 16 + 224 * grown, 0.5);
    EXPECT_TRUE(panel(0).mask().contains(QPoint(200, 34)));
    EXPECT_FALSE(panel(0).mask().contains(QPoint(2, 2)));
    // One second in total is past the settling time of about 0.81 s, so the shape is expected to
    // equal the pill exactly.
    m_scheduler.advance(milliseconds(900));
    EXPECT_EQ(model().shape(), model().pillShape());
    // The animation goes on after the shape has settled.
    EXPECT_TRUE(m_notch.isAnimating());
    EXPECT_EQ(model().wavesOpacity(), 1);

    // The pointer on the second display: the panel is rebuilt there.
    m_screens.setCursorPosition(QPoint(2000, 500));
    m_notch.show(std::nullopt);
    ASSERT_EQ(m_windows.created().size(), 2);
    EXPECT_FALSE(m_windows.created().at(0));  // the first one is gone
    // This display has no strip reserved at the top, so y is just 6; x is its middle, 1280 + 960,
    // less half the panel's width.
    EXPECT_EQ(panel(1).geometry(), QRect(1280 + 960 - 200, 6, 400, 68));
}

TEST_F(NotchPillTest, SecondShowLeavesTheGrowingPillAlone)
{
    m_notch.show(std::nullopt);
    // At 200 ms the spring is still moving, so a restart from the dot would change the shape
    // compared below.
    m_scheduler.advance(milliseconds(200));
    const NotchPillModel::Shape before = model().shape();
    m_notch.show(std::nullopt);
    EXPECT_EQ(model().shape(), before);
    EXPECT_EQ(m_windows.created().size(), 1);
    EXPECT_EQ(panel(0).calls().count("show"), 2);  // brought to front again
}

TEST_F(NotchPillTest, HideWithinTheWaveDelayNeverRevealsTheWaves)
{
    m_notch.show(std::nullopt);
    m_scheduler.advance(milliseconds(300));
    m_notch.collapseAndOrderOut();
    // Sixty frames of 17 ms are 1020 ms, long enough for a wave reveal left pending by the show to
    // come due.
    for (int frame = 0; frame < 60; ++frame) {
        m_scheduler.advance(milliseconds(17));
        ASSERT_EQ(model().wavesOpacity(), 0) << frame;
    }
    EXPECT_FALSE(panel(0).isVisible());
    EXPECT_FALSE(m_notch.isAnimating());
    // The shape is back at the dot, ready for the next show to grow from.
    EXPECT_EQ(model().shape(), model().dotShape());
}

TEST_F(NotchPillTest, CollapseStartsFromTheShapeOnScreenAndHideWhileHiddenUnmapsAtOnce)
{
    m_notch.show(std::nullopt);
    m_notch.setTargetLevel(1);
    m_scheduler.advance(milliseconds(150));
    const NotchPillModel::Shape midSpring = model().shape();
    m_notch.collapseAndOrderOut();
    // No time has passed since the collapse began, so a jump to the full pill or the dot would
    // show here.
    EXPECT_EQ(model().shape(), midSpring);
    EXPECT_TRUE(panel(0).isVisible());
    // Halfway through the collapse the width lies between the dot's and where it started; another
    // 110 ms ends it.
    m_scheduler.advance(milliseconds(110));
    EXPECT_LT(model().shape().rect.width(), midSpring.rect.width());
    EXPECT_GT(model().shape().rect.width(), 16);
    m_scheduler.advance(milliseconds(110));
    EXPECT_FALSE(panel(0).isVisible());
    // Hiding also clears the level, so the 1 set above does not carry into the next show.
    EXPECT_EQ(model().targetLevel(), 0);

    m_notch.show(std::nullopt);
    m_scheduler.advance(milliseconds(1000));
    m_notch.collapseAndOrderOut();
    m_notch.collapseAndOrderOut();  // hidden already: out at once, nothing else
    EXPECT_FALSE(panel(0).isVisible());
}

TEST_F(NotchPillTest, CollapseCompletionDoesNotEndANewerShow)
{
    struct Case {
        const char *name;
        QPoint pointer;  // where the second show finds the pointer
        int panel;       // the panel that second show uses
    };
    const Case cases[] = {{"same display", QPoint(100, 100), 0}, {"other display", QPoint(2000, 500), 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own clock and windows, so panel numbers start at 0 again; the screens
        // are shared, so the pointer is put back as well.
        FakeScheduler scheduler;
        FakeOverlayWindows windows;
        m_screens.setCursorPosition(QPoint(100, 100));
        NotchPillIndicator notch(windows, m_screens, scheduler);
        notch.show(std::nullopt);
        scheduler.advance(milliseconds(1000));
        notch.collapseAndOrderOut();
        // Only 100 ms into the collapse, its completion is still to come when the second show
        // arrives.
        scheduler.advance(milliseconds(100));
        m_screens.setCursorPosition(c.pointer);
        notch.show(std::nullopt);
        notch.setTargetLevel(0.8);
        // A panel rebuilt on the other display starts from the dot, whereas the kept one goes on
        // from its current shape.
        if (c.panel == 1) {
            EXPECT_EQ(notch.pillModel()->shape(), notch.pillModel()->dotShape());
        }
        const qint64 ticks = notch.pillModel()->tick();
        scheduler.advance(milliseconds(1000));

        ASSERT_EQ(windows.created().size(), c.panel + 1);
        EXPECT_TRUE(windows.live(c.panel).isVisible());
        EXPECT_TRUE(notch.isAnimating());
        EXPECT_TRUE(notch.pillModel()->isShown());
        EXPECT_GT(notch.pillModel()->tick(), ticks + 50);
        // Collapsing clears the level, so a late completion from the first hide would leave 0
        // here.
        EXPECT_EQ(notch.pillModel()->targetLevel(), 0.8f);
        EXPECT_EQ(notch.pillModel()->shape(), notch.pillModel()->pillShape());
    }
}

TEST_F(NotchPillTest, PhaseTurnsTheBorderOverHalfASecondAndTheSamePhaseChangesNothing)
{
    m_notch.show(std::nullopt);
    m_scheduler.advance(milliseconds(1000));
    const QColor blue = NotchPillModel::accentColor(FloatingIndicatorPhase::recording);
    const QColor orange = NotchPillModel::accentColor(FloatingIndicatorPhase::transcribing);
    m_notch.setPhase(FloatingIndicatorPhase::transcribing);
    // Half of the 500 ms turn: red must be at least 0.2 away from both ends, which rules out a
    // jump as well as a standstill.
    m_scheduler.advance(milliseconds(250));
    const QColor halfway = model().glowColor();
    EXPECT_GT(halfway.redF(), blue.redF() + 0.2);
    EXPECT_LT(halfway.redF(), orange.redF() - 0.2);
    // rgb() ignores the alpha, so the wave's own opacity does not matter to this comparison.
    EXPECT_EQ(model().waves().front().color.rgb(), orange.rgb());  // the waves switch at once
    m_scheduler.advance(milliseconds(300));
    EXPECT_EQ(model().glowColor(), orange);
    EXPECT_NEAR(model().borderColor().alphaF(), 0.65, 1e-3);
    // Starting the turn again for the same phase would move the glow off orange within the next 20
    // ms.
    m_notch.setPhase(FloatingIndicatorPhase::transcribing);
    m_scheduler.advance(milliseconds(20));
    EXPECT_EQ(model().glowColor(), orange);
}
