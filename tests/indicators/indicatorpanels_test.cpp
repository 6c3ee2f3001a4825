/*
 * Runs the ring and ripple indicators against fake windows, screens and a fake scheduler, and
 * checks where their panels sit, which points their masks take, and how fades and frames start and
 * end. A call such as show() or hide() starts a fade, advance() moves the scheduler's time on, and
 * the test then reads the fake window and the indicator's model. No panel exists before the first
 * show(). The last test puts the router in front of the ring.
 */
#include "core/fake/fakescheduler.h"
#include "indicators/floatingindicator.h"
#include "indicators/indicatorrouter.h"
#include "indicators/waverippleindicator.h"
#include "platform/overlay/fake/fakeoverlaywindows.h"
#include "platform/screens/fake/fakescreens.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace parlendo;
using std::chrono::milliseconds;

namespace {

// Indicators that show nothing, for a router whose ring is the one under test.
class NoGlowIndicator final : public GlowIndicator {
public:
    void show(const std::optional<QRect> &) override {}
    void hide() override {}
    void setPhase(FloatingIndicatorPhase) override {}
    void updateLevel(float) override {}
};

class NoNotchIndicator final : public NotchIndicator {
public:
    void show(const std::optional<QRect> &) override {}
    bool hasPillView() const override { return false; }
    void setPhase(FloatingIndicatorPhase) override {}
    void setTargetLevel(qreal) override {}
    void collapseAndOrderOut() override {}
};

class NoBubbleIndicator final : public BubbleIndicator {
public:
    void show(const std::optional<QRect> &) override {}
    void hide() override {}
    void setPhase(FloatingIndicatorPhase) override {}
    void setStyle(OverlayIndicatorStyle) override {}
    void setRms(float) override {}
};

class IndicatorPanelsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The work area ends at y = 770, 30 pixels above the screen's bottom, so an expected place
        // shows which of the two rectangles an indicator measures from.
        m_screens.setScreens({{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770), 1}});
        m_screens.setCursorPosition(QPoint(100, 100));
    }

    FakeOverlayWindow &panel(int index) { return m_windows.live(index); }

    // The fakes come before the indicators built from them: members are made in this order and
    // destroyed in reverse, so the indicators go first.
    FakeScheduler m_scheduler;
    FakeScreens m_screens;
    FakeOverlayWindows m_windows;
    QRandomGenerator m_random{7};
    FloatingIndicator m_ring{m_windows, m_screens, m_scheduler, m_random};
    WaveRippleIndicator m_ripple{m_windows, m_screens, m_scheduler};
};

}  // namespace

TEST_F(IndicatorPanelsTest, RingShowsNearTheBottomAndFadesIn)
{
    m_ring.show(std::nullopt);
    ASSERT_EQ(m_windows.created().size(), 1);
    EXPECT_EQ(panel(0).input(), OverlayInput::clickable);
    EXPECT_EQ(panel(0).source(), QUrl("qrc:/ParlendoAi/Indicators/FloatingRing.qml"));
    // Centred in the width, (1280 - 110) / 2 = 585, and 80 pixels above the work area's bottom,
    // 770 - 80 - 134 = 556.
    EXPECT_EQ(panel(0).geometry(), QRect(585, 770 - 80 - 134, 110, 134));
    // Content, place and mask come before show, so the window is complete when it is first mapped.
    EXPECT_EQ(panel(0).calls(), (QStringList{"content", "geometry", "mask", "show"}));
    EXPECT_EQ(panel(0).contentOpacity(), 0);

    m_scheduler.advance(milliseconds(300));
    EXPECT_EQ(panel(0).contentOpacity(), 1);
    EXPECT_TRUE(m_ring.isAnimating());
    // 300 ms hold 13 whole frames of 22 ms (286 ms); the fourteenth would come at 308 ms.
    EXPECT_EQ(m_ring.ringModel()->tick(), 13);  // 0.022 s a frame
}

TEST_F(IndicatorPanelsTest, RingMaskTakesThePillWhileItShows)
{
    m_ring.show(std::nullopt);
    // Both points are in the panel's own coordinates, measured up from its bottom edge: y = 121
    // for the pill and y = 57 for the disc.
    const QPoint pillCentre(55, 134 - 13);
    const QPoint discCentre(55, 134 - 77);
    EXPECT_TRUE(panel(0).mask().contains(discCentre));
    EXPECT_FALSE(panel(0).mask().contains(pillCentre));
    EXPECT_FALSE(panel(0).mask().contains(QPoint(1, 1)));
    m_ring.setPhase(FloatingIndicatorPhase::recording);
    EXPECT_TRUE(panel(0).mask().contains(pillCentre));
    m_ring.setPhase(FloatingIndicatorPhase::idle);
    m_scheduler.advance(milliseconds(400));
    EXPECT_FALSE(panel(0).mask().contains(pillCentre));
}

TEST_F(IndicatorPanelsTest, RingHideStopsTheFramesAndUnmapsAfterTheFade)
{
    m_ring.hide();  // never shown: nothing happens
    EXPECT_TRUE(m_windows.created().isEmpty());

    m_ring.show(std::nullopt);
    m_ring.setTargetLevel(1);
    m_scheduler.advance(milliseconds(300));
    m_ring.hide();
    EXPECT_FALSE(m_ring.isAnimating());
    EXPECT_EQ(m_ring.ringModel()->targetLevel(), 0);
    EXPECT_TRUE(panel(0).isVisible());
    m_scheduler.advance(milliseconds(300));
    EXPECT_FALSE(panel(0).isVisible());
    EXPECT_EQ(m_ring.ringModel()->smoothLevel() > 0, true);  // kept for the next show
}

// Both panels are shown again 100 ms into the fade that hide() started. The clock then runs on for
// 1000 ms, well past the moment when the old fade would have ended and unmapped them.
TEST_F(IndicatorPanelsTest, FadeCompletionDoesNotHideAPanelShownAgain)
{
    m_ring.show(std::nullopt);
    m_ripple.show();
    m_scheduler.advance(milliseconds(400));
    m_ring.hide();
    m_ripple.hide();
    m_scheduler.advance(milliseconds(100));
    m_ring.show(std::nullopt);
    m_ripple.show();
    const qint64 ringTicks = m_ring.ringModel()->tick();
    const qint64 rippleTicks = m_ripple.rippleModel()->tick();
    m_scheduler.advance(milliseconds(1000));

    for (const QPointer<FakeOverlayWindow> &window : m_windows.created()) {
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->contentOpacity(), 1);
    }
    EXPECT_TRUE(m_ring.isAnimating());
    EXPECT_TRUE(m_ripple.isAnimating());
    EXPECT_GT(m_ring.ringModel()->tick(), ringTicks);
    EXPECT_GT(m_ripple.rippleModel()->tick(), rippleTicks + 50);
}

TEST_F(IndicatorPanelsTest, RippleSitsAboveTheMainScreensBottomAndLetsClicksThrough)
{
    m_screens.setScreens({{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770), 1},
                          {QRect(1280, 0, 1920, 1080), QRect(1280, 30, 1920, 1000), 1}});
    m_screens.setMainScreenIndex(1);
    m_ripple.show();
    EXPECT_EQ(panel(0).input(), OverlayInput::clickThrough);
    // The second screen's centre, 1280 + 960 = 2240, less half the width gives 2080; its work area
    // ends at 30 + 1000 = 1030, so y is 930. The cursor is still at (100, 100) on the first
    // screen, so the ripple goes by the main screen and not by the cursor.
    EXPECT_EQ(panel(0).geometry(), QRect(1280 + 960 - 160, 1030 - 40 - 60, 320, 60));
    EXPECT_TRUE(panel(0).mask().contains(QPoint(160, 30)));
    EXPECT_FALSE(panel(0).mask().contains(QPoint(1, 1)));  // the rounded corner

    // A second show keeps the running waves and their step count.
    m_scheduler.advance(milliseconds(500));
    const qint64 ticks = m_ripple.rippleModel()->tick();
    m_ripple.show();
    EXPECT_EQ(m_ripple.rippleModel()->tick(), ticks);
    // The fade does start again from zero, although the waves carry on.
    EXPECT_EQ(panel(0).contentOpacity(), 0);

    // Without a main screen the panel keeps its place.
    m_screens.setScreens({});
    m_ripple.show();
    EXPECT_EQ(panel(0).geometry(), QRect(2080, 930, 320, 60));
}

TEST_F(IndicatorPanelsTest, RippleHideUnmapsAndStopsTheWaves)
{
    m_ripple.hide();
    EXPECT_TRUE(m_windows.created().isEmpty());
    m_ripple.show();
    m_ripple.setTargetLevel(0.5f);
    m_scheduler.advance(milliseconds(100));
    m_ripple.hide();
    EXPECT_TRUE(m_ripple.isAnimating());  // until the fade ends
    m_scheduler.advance(milliseconds(300));
    EXPECT_FALSE(panel(0).isVisible());
    EXPECT_FALSE(m_ripple.isAnimating());
    EXPECT_EQ(m_ripple.targetLevel(), 0);
}

TEST_F(IndicatorPanelsTest, NoScreensAndAnchorsOffEveryScreenDoNotBreakTheRing)
{
    m_ring.show(QRect(50000, -9000, 10, 10));
    // An anchor that lies on no screen gives the same place as no anchor.
    EXPECT_EQ(panel(0).geometry(), QRect(585, 556, 110, 134));
    m_screens.setScreens({});
    m_ring.show(QRect(10, 10, 10, 10));
    EXPECT_EQ(panel(0).geometry(), QRect(0, -134, 110, 134));
    m_scheduler.advance(milliseconds(100));
    EXPECT_TRUE(panel(0).isVisible());
}

TEST_F(IndicatorPanelsTest, LevelThatIsNotANumberDoesNotBreakTheRing)
{
    NoGlowIndicator glow;
    NoNotchIndicator notch;
    NoBubbleIndicator bubble;
    IndicatorRouter router(m_ring, glow, notch, bubble, m_ripple);
    router.setPhase(FloatingIndicatorPhase::recording);
    router.show(std::nullopt);
    // The router passes a phase on only to a ring that has a view, so the phase is set again after
    // show().
    router.setPhase(FloatingIndicatorPhase::recording);
    router.updateLevel(std::numeric_limits<float>::quiet_NaN());
    m_scheduler.advance(milliseconds(220));
    // Smoothing builds on earlier values, so one NaN let through would spoil all later ones. The
    // level of 0.1 becomes a ring target of 0.6, and 220 ms are enough to bring the smoothed level
    // above 0.5.
    router.updateLevel(0.1f);
    m_scheduler.advance(milliseconds(220));

    const FloatingRingModel &model = *m_ring.ringModel();
    EXPECT_TRUE(std::isfinite(model.smoothLevel()));
    EXPECT_GT(model.smoothLevel(), 0.5);
    for (const FloatingRingModel::Blob &blob : model.blobs()) {
        const QRectF bounds = blob.path.boundingRect();
        EXPECT_TRUE(std::isfinite(bounds.width()) && bounds.width() > 0);
    }
}
