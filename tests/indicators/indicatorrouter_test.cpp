/*
 * Checks how the router turns its calls into calls on the indicator that fits the current style.
 * Doubles write into one shared log, so a test can compare the calls and their order across
 * indicators. The style lives in the settings, which hide everything through the router when it is
 * assigned; router and settings are therefore joined in two steps. A typical test picks a style,
 * calls the router and compares the whole log, which also shows that no other indicator was
 * reached.
 */
#include "indicators/indicatorrouter.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/usagecountssync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace parlendo;

namespace {

// Doubles that write every call they get into one shared log.
struct Log {
    QStringList calls;
    void add(const QString &call) { calls.append(call); }
};

// Six significant digits hide the rounding of floats: 0.1f widened to double is slightly more than
// 0.1, yet it is logged as 0.1.
QString number(double value) { return QString::number(value, 'g', 6); }

struct RingDouble final : RingIndicator {
    Log &log;
    // The router passes a phase or a level on only while this is true; false plays a ring without
    // a view.
    bool hasView = true;
    explicit RingDouble(Log &l) : log(l) {}
    void show(const std::optional<QRect> &) override { log.add("ring.show"); }
    void hide() override { log.add("ring.hide"); }
    bool hasRingView() const override { return hasView; }
    void setPhase(FloatingIndicatorPhase p) override { log.add("ring.phase " + rawValue(p)); }
    void setTargetLevel(qreal level) override { log.add("ring.level " + number(level)); }
};

struct GlowDouble final : GlowIndicator {
    Log &log;
    explicit GlowDouble(Log &l) : log(l) {}
    void show(const std::optional<QRect> &) override { log.add("glow.show"); }
    void hide() override { log.add("glow.hide"); }
    void setPhase(FloatingIndicatorPhase p) override { log.add("glow.phase " + rawValue(p)); }
    void updateLevel(float rms) override { log.add("glow.level " + number(rms)); }
};

struct NotchDouble final : NotchIndicator {
    Log &log;
    // When this is false the router leaves out the level and the collapse, but still passes the
    // phase.
    bool hasView = true;
    explicit NotchDouble(Log &l) : log(l) {}
    void show(const std::optional<QRect> &) override { log.add("notch.show"); }
    bool hasPillView() const override { return hasView; }
    void setPhase(FloatingIndicatorPhase p) override { log.add("notch.phase " + rawValue(p)); }
    void setTargetLevel(qreal level) override { log.add("notch.level " + number(level)); }
    void collapseAndOrderOut() override { log.add("notch.collapse"); }
};

struct BubbleDouble final : BubbleIndicator {
    Log &log;
    explicit BubbleDouble(Log &l) : log(l) {}
    void show(const std::optional<QRect> &) override { log.add("bubble.show"); }
    void hide() override { log.add("bubble.hide"); }
    void setPhase(FloatingIndicatorPhase p) override { log.add("bubble.phase " + rawValue(p)); }
    void setStyle(OverlayIndicatorStyle s) override { log.add("bubble.style " + rawValue(s)); }
    void setRms(float rms) override { log.add("bubble.rms " + number(rms)); }
};

struct RippleDouble final : RippleIndicator {
    Log &log;
    bool hasView = true;
    // The router reads this back to work out the next level, so the double has to remember it.
    // Tests also set it, to give a peak to start from.
    float target = 0;
    explicit RippleDouble(Log &l) : log(l) {}
    void show() override { log.add("ripple.show"); }
    void hide() override { log.add("ripple.hide"); }
    bool hasWaveView() const override { return hasView; }
    float targetLevel() const override { return target; }
    void setTargetLevel(float level) override
    {
        target = level;
        log.add("ripple.level " + number(level));
    }
};

class IndicatorRouterTest : public testing::Test {
protected:
    // Assigning the style makes the settings hide every indicator, which fills the log. Clearing
    // it afterwards leaves only what the test itself causes.
    void useStyle(OverlayIndicatorStyle style)
    {
        m_settings.setOverlayIndicatorStyle(style);
        m_log.calls.clear();
    }

    Log m_log;
    RingDouble m_ring{m_log};
    GlowDouble m_glow{m_log};
    NotchDouble m_notch{m_log};
    BubbleDouble m_bubble{m_log};
    RippleDouble m_ripple{m_log};
    // Built before the settings, which hide the indicators through it.
    IndicatorRouter m_router{m_ring, m_glow, m_notch, m_bubble, m_ripple};
    FakeDefaultsStore m_store;
    FakeLoginItem m_loginItem;
    NoUsageCountsSync m_usageSync;
    ASRSettings m_settings{m_store, m_loginItem, m_router, m_usageSync};

    // The settings need the router when they are built, so the router can get its pointer to them
    // only afterwards. Until then it works with the ring.
    void SetUp() override { m_router.setSettings(&m_settings); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct LevelCase {
    OverlayIndicatorStyle style;
    // The scaling test feeds this to the router; the test for bad levels passes its own value and
    // uses only the other two fields.
    float rms;
    QStringList expected;
};

}  // namespace

TEST_F(IndicatorRouterTest, ScalesTheLevelForEachStyle)
{
    // The scales differ: 0.1 takes the ring to 0.6 and 0.5 takes it to 1, while the ripple passes
    // 0.5 on unchanged and holds 0.95 down to 0.8.
    const LevelCase cases[] = {
        {OverlayIndicatorStyle::floatingRing, 0.5f, {"ring.level 1"}},
        {OverlayIndicatorStyle::floatingRing, 0.1f, {"ring.level 0.6"}},
        {OverlayIndicatorStyle::notchPill, 0.5f, {"notch.level 0.75"}},
        {OverlayIndicatorStyle::screenEdgeGlow, 0.5f, {"glow.level 0.5"}},  // the glow scales by itself
        {OverlayIndicatorStyle::spatialBubble, 0.5f, {"bubble.rms 0.5"}},
        {OverlayIndicatorStyle::threeBody, 0.5f, {"bubble.rms 0.5"}},
        {OverlayIndicatorStyle::waveRipple, 0.5f, {"ripple.level 0.5"}},
        {OverlayIndicatorStyle::waveRipple, 0.95f, {"ripple.level 0.8"}},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(qPrintable(rawValue(c.style) + " " + number(c.rms)));
        useStyle(c.style);
        // Without this the first ripple case would leave its 0.5 behind as the peak for the next
        // one.
        m_ripple.target = 0;
        m_router.updateLevel(c.rms);
        EXPECT_EQ(m_log.calls, c.expected);
    }
}

TEST_F(IndicatorRouterTest, RippleKeepsAPeakThatFallsByATenthPerLevel)
{
    useStyle(OverlayIndicatorStyle::waveRipple);
    // A tenth off the peak gives 0.7 * 0.9 = 0.63, which is above the new level of 0.2 and so
    // wins.
    m_ripple.target = 0.7f;
    m_router.updateLevel(0.2f);
    EXPECT_NEAR(m_ripple.target, 0.63f, 1e-6);
}

TEST_F(IndicatorRouterTest, LevelThatIsNotANumberCountsAsSilence)
{
    // Infinity is not a NaN, so a check for NaN alone would let it through.
    const float bad[] = {kNaN, std::numeric_limits<float>::infinity()};
    const LevelCase cases[] = {
        {OverlayIndicatorStyle::floatingRing, 0, {"ring.level 0"}},
        {OverlayIndicatorStyle::notchPill, 0, {"notch.level 0"}},
        {OverlayIndicatorStyle::screenEdgeGlow, 0, {"glow.level 0"}},
        {OverlayIndicatorStyle::threeBody, 0, {"bubble.rms 0"}},
        {OverlayIndicatorStyle::waveRipple, 0, {"ripple.level 0.45"}},  // the peak decays as for silence
    };
    for (const float level : bad) {
        for (const LevelCase &c : cases) {
            SCOPED_TRACE(qPrintable(rawValue(c.style) + " " + number(level)));
            useStyle(c.style);
            // Set anew in each round, because the ripple case overwrites it: 0.5 * 0.9 = 0.45.
            m_ripple.target = 0.5f;
            m_router.updateLevel(level);
            EXPECT_EQ(m_log.calls, c.expected);
        }
    }
}

TEST_F(IndicatorRouterTest, HideAllHidesEveryIndicatorInOrder)
{
    // The calls and their order are the same whichever style is in use.
    for (const OverlayIndicatorStyle style : kAllOverlayIndicatorStyles) {
        useStyle(style);
        m_router.hideAll();
        EXPECT_EQ(m_log.calls, (QStringList{"ring.hide", "glow.hide", "notch.collapse", "bubble.hide", "ripple.hide"}));
    }
    m_log.calls.clear();
    m_notch.hasView = false;
    m_router.hideAll();
    EXPECT_EQ(m_log.calls, (QStringList{"ring.hide", "glow.hide", "bubble.hide", "ripple.hide"}));
}

TEST_F(IndicatorRouterTest, AssigningTheStyleHidesEverythingAndLaterCallsReachTheNewStyle)
{
    m_router.show(QRect(10, 10, 100, 20));
    m_settings.setOverlayIndicatorStyle(OverlayIndicatorStyle::spatialBubble);
    m_router.setPhase(FloatingIndicatorPhase::transcribing);
    m_router.show(std::nullopt);
    // The five hides come from the assignment. The bubble gets its phase at once, but its style is
    // sent only as part of show(), just before the panel opens.
    EXPECT_EQ(m_log.calls,
              (QStringList{"ring.show", "ring.hide", "glow.hide", "notch.collapse", "bubble.hide", "ripple.hide",
                           "bubble.phase transcribing", "bubble.style spatial_bubble", "bubble.show"}));
}

TEST_F(IndicatorRouterTest, CallsBeforeAViewExistsAreDropped)
{
    m_ring.hasView = false;
    m_notch.hasView = false;
    m_ripple.hasView = false;
    const OverlayIndicatorStyle styles[] = {OverlayIndicatorStyle::floatingRing, OverlayIndicatorStyle::notchPill,
                                            OverlayIndicatorStyle::waveRipple};
    // useStyle() empties the log in each round, so the calls are gathered here.
    QStringList reached;
    for (const OverlayIndicatorStyle style : styles) {
        useStyle(style);
        m_router.setPhase(FloatingIndicatorPhase::recording);
        m_router.updateLevel(0.3f);
        reached += m_log.calls;
    }
    EXPECT_EQ(reached, QStringList{"notch.phase recording"});  // the notch checks for itself
}

TEST_F(IndicatorRouterTest, WithoutSettingsTheRingIsUsed)
{
    // A second router over the same doubles, which is never given settings as the fixture's own
    // router is.
    IndicatorRouter router(m_ring, m_glow, m_notch, m_bubble, m_ripple);
    router.show(std::nullopt);
    EXPECT_EQ(m_log.calls, QStringList{"ring.show"});
}
