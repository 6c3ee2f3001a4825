/*
 * Checks the bubble indicator's model by itself and then the five indicators together behind the
 * router. The model tests step the outline, size spring, colours and three-body motion directly,
 * with seeded random generators so that runs can be repeated. The fixture tests choose a style in
 * the settings, send phase, level, show and hide through the router, advance the fake clock and
 * look at the fake windows. One bubble indicator serves both the bubble and the three-body style,
 * so its panel and bodies must survive a switch between them.
 */
#include "core/fake/fakescheduler.h"
#include "indicators/floatingindicator.h"
#include "indicators/indicatorrouter.h"
#include "indicators/notchpillindicator.h"
#include "indicators/screenedgeglowindicator.h"
#include "indicators/spatialbubbleindicator.h"
#include "indicators/waverippleindicator.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "platform/overlay/fake/fakeoverlaywindows.h"
#include "platform/screens/fake/fakescreens.h"
#include "settings/asrsettings.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace parlendo;
using std::chrono::milliseconds;

namespace {

// Euclidean length, used for radii, distances and speeds alike.
qreal length(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

TEST(BubbleModel, SilentBubbleIsAQuarterOfItsCanvasBreathingByTwo)
{
    for (const double t : {0.0, 0.4, 3.1}) {
        SCOPED_TRACE(t);
        const QPolygonF outline = BubbleModel::bubbleOutline(QSizeF(150, 150), 1, 0, t);
        // Sixty points around the circle, with the first repeated at the end to close the outline.
        ASSERT_EQ(outline.size(), 61);
        EXPECT_EQ(outline.first(), outline.last());
        // The base radius is 150 / 4 = 37.5, and the breathing adds 2 × sin(2t): at t = 0.4 that
        // makes about 38.9.
        for (const QPointF &p : outline)
            EXPECT_NEAR(length(p - QPointF(75, 75)), 37.5 + 2 * std::sin(2 * t), 1e-9);
    }
}

TEST(BubbleModel, SizeSpringsPastItsTargetAndSettlesThere)
{
    struct Case {
        float rms;
        qreal settled;
    };
    for (const Case c : {Case{0, 1}, Case{0.5f, 1.3}}) {
        SCOPED_TRACE(c.rms);
        BubbleModel model;
        model.setRms(c.rms);
        // The peak is tracked on the way, since the final scale alone would not show an overshoot.
        qreal peak = 0;
        // Three hundred steps at 60 per second are 5 s, enough for the spring to come to rest
        // within 1e-6.
        for (int i = 0; i < 300; ++i) {
            // The model is given absolute times; starting at 1000 shows that the first one need
            // not be near zero.
            model.stepBubble(1000 + i / 60.0);
            peak = std::max(peak, model.displayScale());
        }
        EXPECT_NEAR(model.displayScale(), c.settled, 1e-6);
        // Silence has the starting scale of 1 as its target, so there is nothing to overshoot.
        if (c.rms > 0) {
            EXPECT_GT(peak, c.settled + 0.01);  // overshoots first
        }
        // The last step had i = 299, and the bubble's time is the time last passed in.
        EXPECT_DOUBLE_EQ(model.bubbleTime(), 1000 + 299 / 60.0);
    }
}

TEST(BubbleModel, ColourFollowsThePhase)
{
    BubbleModel model;
    // Three different colours, so a phase that picks the wrong slot cannot pass by accident.
    model.setThemeColours(Qt::green, Qt::cyan, Qt::magenta);
    struct Case {
        FloatingIndicatorPhase phase;
        QColor colour;
    };
    // Recording takes the first theme colour and committing the second; the other phases share the
    // third.
    const Case cases[] = {
        {FloatingIndicatorPhase::recording, Qt::green},    {FloatingIndicatorPhase::committing, Qt::cyan},
        {FloatingIndicatorPhase::idle, Qt::magenta},       {FloatingIndicatorPhase::transcribing, Qt::magenta},
        {FloatingIndicatorPhase::optimizing, Qt::magenta}, {FloatingIndicatorPhase::copied, Qt::magenta},
        {FloatingIndicatorPhase::error, Qt::magenta},
    };
    for (const Case &c : cases) {
        model.setPhase(c.phase);
        EXPECT_EQ(model.bubbleColour(), c.colour) << qPrintable(rawValue(c.phase));
    }
}

TEST(BubbleModel, ForcesKeepBodiesApartAndNearTheMiddle)
{
    BubbleModel::Bodies bodies = BubbleModel::initialBodies();
    // Two bodies on one spot: the pair counts as 10 apart and pushes nothing.
    bodies[1].pos = bodies[0].pos;
    bodies[2].pos = bodies[0].pos + QPointF(0, 30);
    const QPointF alone = BubbleModel::gravity(bodies, 0);
    // A distance of zero would divide by zero; counting it as 10 keeps the force finite, and the
    // zero offset makes it vanish.
    EXPECT_TRUE(std::isfinite(alone.x()) && std::isfinite(alone.y()));
    EXPECT_EQ(alone.x(), 0);
    // What remains comes from the body 30 away: a pull of 180 / 900 = 0.2 less a push of 15000 /
    // 27000 ≈ 0.556. The result is negative, away from that body.
    EXPECT_NEAR(alone.y(), 180.0 / 900 - 15000.0 / (900 * 30), 1e-12);

    // Five apart counts as ten for the strengths, 180/100 pull and 15000/1000 push, along the
    // offset divided by ten.
    bodies[1].pos = bodies[0].pos + QPointF(5, 0);
    // The third body is moved straight along y, so it adds nothing to the x checked next.
    bodies[2].pos = bodies[0].pos + QPointF(0, 1000);
    // 5 / 10 = 0.5 is the direction factor and 1.8 - 15 the strength, which gives -6.6: close
    // bodies repel.
    EXPECT_NEAR(BubbleModel::gravity(bodies, 0).x(), 0.5 * (1.8 - 15), 1e-12);

    // The force points back to the middle: 0.06 per unit of distance gives 6 at 100, and that far
    // out another 9 is added. At 50 there is just the 3.
    EXPECT_EQ(BubbleModel::confinement(QPointF(100, 0)), QPointF(-(9 + 6), 0));
    EXPECT_EQ(BubbleModel::confinement(QPointF(0, -50)), QPointF(0, 3));
    // The speed of 30 is cut by a tenth and not clamped; a speed of 1 is raised by a tenth, and 10
    // lies in between and stays as it is.
    EXPECT_NEAR(length(BubbleModel::limitSpeed(QPointF(18, 24))), 27, 1e-12);
    EXPECT_NEAR(length(BubbleModel::limitSpeed(QPointF(0, 1))), 1.1, 1e-12);
    EXPECT_EQ(BubbleModel::limitSpeed(QPointF(10, 0)), QPointF(10, 0));
}

TEST(BubbleModel, StepAdvancesFixedTimeAndSmoothsTheLevel)
{
    BubbleModel model;
    // The fixed seed makes the steps repeatable.
    QRandomGenerator random(3);
    for (int i = 0; i < 60; ++i)
        model.step(random);
    // A step counts as 0.016 s whatever the real time, so sixty steps give 0.96 and not 1.
    EXPECT_NEAR(model.time(), 0.96, 1e-12);
    EXPECT_EQ(model.bodies(), BubbleModel::initialBodies());  // the bubble style moves no body

    model.setRms(1);
    model.step(random);
    // A rise covers a quarter of the gap to the new level in one step.
    EXPECT_DOUBLE_EQ(model.smoothRms(), 0.25);
    model.setRms(0);
    model.step(random);
    // A fall keeps 0.94 of the smoothed level per step, far slower than the rise.
    EXPECT_DOUBLE_EQ(model.smoothRms(), 0.25 * 0.94);
}

TEST(BubbleModel, OneSeedGivesTheSameBodiesAndASwitchKeepsThem)
{
    // Builds a new model and generator per call, so the result depends on the seed and the number
    // of steps alone.
    auto run = [](quint32 seed, int steps) {
        BubbleModel model;
        model.setStyle(OverlayIndicatorStyle::threeBody);
        model.setRms(0.1f);
        QRandomGenerator random(seed);
        for (int i = 0; i < steps; ++i)
            model.step(random);
        return model.bodies();
    };
    EXPECT_EQ(run(11, 200), run(11, 200));
    // Different seeds must lead to different bodies; otherwise the equality above would hold even
    // if the generator were ignored.
    EXPECT_NE(run(11, 200), run(12, 200));

    BubbleModel model;
    QRandomGenerator random(11);
    model.setStyle(OverlayIndicatorStyle::threeBody);
    for (int i = 0; i < 50; ++i)
        model.step(random);
    const BubbleModel::Bodies moved = model.bodies();
    // Makes sure the bodies have left their start, or the comparisons after the switch would prove
    // nothing.
    EXPECT_NE(moved, BubbleModel::initialBodies());
    model.setStyle(OverlayIndicatorStyle::spatialBubble);
    for (int i = 0; i < 50; ++i)
        model.step(random);
    // Fifty more steps in the bubble style leave the positions where the switch found them.
    EXPECT_EQ(model.bodies(), moved);
    model.setStyle(OverlayIndicatorStyle::threeBody);
    // Returning to three bodies resumes from the kept state instead of starting over.
    EXPECT_EQ(model.bodies(), moved);
    for (const CelestialBody &body : model.bodies())
        EXPECT_LT(length(body.pos), 150);
}

namespace {

// The five real indicators on doubles of the windows, displays and clock, behind the router.
class IndicatorsBehindTheRouter : public testing::Test {
protected:
    void SetUp() override
    {
        m_screens.setScreens({{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772), 1},
                              {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040), 1}});
        m_screens.setCursorPosition(QPoint(2000, 500));
        // The settings take the router in their constructor, so the router can be given the
        // settings only afterwards, here.
        m_router.setSettings(&m_settings);
        m_bubble.setSettings(&m_settings);
    }

    // The window created last; call it after a show, since an empty list would give index -1.
    FakeOverlayWindow &panel() { return m_windows.live(m_windows.created().size() - 1); }

    FakeScheduler m_scheduler;
    FakeScreens m_screens;
    FakeOverlayWindows m_windows;
    // Shared by the ring and the bubble, so it is declared before them, and numbers drawn by one
    // shift the sequence the other sees.
    QRandomGenerator m_random{5};
    FloatingIndicator m_ring{m_windows, m_screens, m_scheduler, m_random};
    ScreenEdgeGlowIndicator m_glow{m_windows, m_screens, m_scheduler};
    NotchPillIndicator m_notch{m_windows, m_screens, m_scheduler};
    SpatialBubbleIndicator m_bubble{m_windows, m_screens, m_scheduler, m_random};
    WaveRippleIndicator m_ripple{m_windows, m_screens, m_scheduler};
    // Refers to the five indicators above it, and the settings below refer to it in turn; the
    // order of declaration follows these references.
    IndicatorRouter m_router{m_ring, m_glow, m_notch, m_bubble, m_ripple};
    FakeDefaultsStore m_store;
    FakeLoginItem m_loginItem;
    NoUsageCountsSync m_usageSync;
    ASRSettings m_settings{m_store, m_loginItem, m_router, m_usageSync};
};

}  // namespace

TEST_F(IndicatorsBehindTheRouter, BubbleSitsBelowTheMiddleOfTheUsableAreaInTheThemesColour)
{
    m_settings.setOverlayIndicatorStyle(OverlayIndicatorStyle::spatialBubble);
    m_router.setPhase(FloatingIndicatorPhase::recording);
    m_router.show(std::nullopt);
    ASSERT_EQ(m_windows.created().size(), 1);
    // The middle of the second display's usable area is (2240, 520). The panel is 260 wide, so it
    // starts 130 to the left, with its top 60 below the middle.
    EXPECT_EQ(panel().geometry(), QRect(1280 + 960 - 130, 520 + 60, 260, 260));
    EXPECT_EQ(panel().input(), OverlayInput::clickThrough);
    EXPECT_EQ(panel().source(), QUrl("qrc:/ParlendoAi/Indicators/Bubble.qml"));
    EXPECT_EQ(m_bubble.bubbleModel().bubbleColour(), ThemeColors(m_settings).green());
    EXPECT_TRUE(panel().mask().contains(QPoint(130, 130)));
    // 45 below the panel's middle is already outside the bubble, so the mask follows the small
    // shape and not the whole canvas.
    EXPECT_FALSE(panel().mask().contains(QPoint(130, 130 + 45)));
    m_scheduler.advance(milliseconds(300));
    EXPECT_EQ(panel().contentOpacity(), 1);

    m_router.updateLevel(0.5f);
    // The router passes the level to the bubble of the chosen style, and rms holds it as received.
    EXPECT_EQ(m_bubble.bubbleModel().rms(), 0.5f);
}

TEST_F(IndicatorsBehindTheRouter, StyleSwitchWhileRecordingKeepsThePanelAndTheBodies)
{
    m_settings.setOverlayIndicatorStyle(OverlayIndicatorStyle::threeBody);
    m_router.setPhase(FloatingIndicatorPhase::recording);
    m_router.show(std::nullopt);
    // A small level that keeps the bodies moving with some sound while the recording runs.
    m_router.updateLevel(0.05f);
    m_scheduler.advance(milliseconds(500));
    const BubbleModel::Bodies bodies = m_bubble.bubbleModel().bodies();
    EXPECT_NE(bodies, BubbleModel::initialBodies());
    // Kept for comparison, as the two styles occupy different parts of the same panel.
    const QRegion threeBodyMask = panel().mask();

    // The style as a phase change writes it, without the setting's own hide.
    m_bubble.setStyle(OverlayIndicatorStyle::spatialBubble);
    m_scheduler.advance(milliseconds(500));
    EXPECT_TRUE(panel().isVisible());
    // Half a second of stepping in the bubble style has not moved the bodies.
    EXPECT_EQ(m_bubble.bubbleModel().bodies(), bodies);
    EXPECT_NE(panel().mask(), threeBodyMask);
    m_bubble.setStyle(OverlayIndicatorStyle::threeBody);
    EXPECT_EQ(m_bubble.bubbleModel().bodies(), bodies);
}

TEST_F(IndicatorsBehindTheRouter, BubbleHideThenShowWithinTheFadeKeepsThePanel)
{
    m_settings.setOverlayIndicatorStyle(OverlayIndicatorStyle::spatialBubble);
    m_router.show(std::nullopt);
    m_scheduler.advance(milliseconds(400));
    m_router.hideAll();
    // 100 ms after the hide the fade is unfinished, so the show has to take over a panel that is
    // on its way out.
    m_scheduler.advance(milliseconds(100));
    m_router.show(std::nullopt);
    // Long enough for the old fade to have ended; if its completion still counted, the panel would
    // be gone.
    m_scheduler.advance(milliseconds(1000));
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().contentOpacity(), 1);
}

TEST_F(IndicatorsBehindTheRouter, HiddenBubbleKeepsSteppingButDrawsNothing)
{
    m_settings.setOverlayIndicatorStyle(OverlayIndicatorStyle::threeBody);
    m_router.show(std::nullopt);
    m_scheduler.advance(milliseconds(100));
    m_router.hideAll();
    m_scheduler.advance(milliseconds(300));
    ASSERT_FALSE(panel().isVisible());
    // Attached after the panel is unmapped, so frames from the show and the fade are not counted.
    QSignalSpy frames(&m_bubble.bubbleModel(), &BubbleModel::frameChanged);
    const double time = m_bubble.bubbleModel().time();
    m_scheduler.advance(milliseconds(1000));
    // One second of clock time brings sixty steps of 0.016 s, which shows that the motion goes on
    // while hidden.
    EXPECT_NEAR(m_bubble.bubbleModel().time(), time + 0.96, 1e-9);
    EXPECT_EQ(frames.count(), 0);
    EXPECT_TRUE(m_bubble.isStepping());
}

TEST_F(IndicatorsBehindTheRouter, EveryStyleShowsAndHidesThroughTheRouter)
{
    const OverlayIndicatorStyle styles[] = {OverlayIndicatorStyle::floatingRing, OverlayIndicatorStyle::screenEdgeGlow,
                                            OverlayIndicatorStyle::notchPill,    OverlayIndicatorStyle::spatialBubble,
                                            OverlayIndicatorStyle::threeBody,    OverlayIndicatorStyle::waveRipple};
    for (const OverlayIndicatorStyle style : styles) {
        SCOPED_TRACE(qPrintable(rawValue(style)));
        m_settings.setOverlayIndicatorStyle(style);
        // Changing the style hides what is showing; the wait lets that finish before the new style
        // is shown.
        m_scheduler.advance(milliseconds(500));
        m_router.setPhase(FloatingIndicatorPhase::recording);
        m_router.show(std::nullopt);
        m_router.updateLevel(0.3f);
        m_scheduler.advance(milliseconds(500));
        int visible = 0;
        // The list also keeps entries for destroyed windows, which read as null and count as not
        // visible.
        for (const QPointer<FakeOverlayWindow> &window : m_windows.created())
            visible += window && window->isVisible() ? 1 : 0;
        // Exactly one window, so neither a leftover of the previous style nor a second panel is on
        // screen.
        EXPECT_EQ(visible, 1);
        m_router.hideAll();
        // Half a second is longer than the hide animations need, after which no window of an
        // earlier style may be left visible either.
        m_scheduler.advance(milliseconds(500));
        for (const QPointer<FakeOverlayWindow> &window : m_windows.created())
            EXPECT_FALSE(window && window->isVisible());
    }
}
