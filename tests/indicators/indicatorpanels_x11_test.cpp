// The indicators on a real X server (Xvfb, no window manager), without and with a
// compositing manager. Screenshots go to PARLENDO_SCREENSHOT_DIR for a person to look at.
#include "core/scheduler.h"
#include "gtktextwindow.h"
#include "indicators/floatingindicator.h"
#include "indicators/floatingringmodel.h"
#include "indicators/notchpillindicator.h"
#include "indicators/screenedgeglowindicator.h"
#include "indicators/spatialbubbleindicator.h"
#include "indicators/waverippleindicator.h"
#include "platform/overlay/linux/quickoverlaywindows.h"
#include "platform/screens/linux/qtscreens.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace parlendo;

namespace {

// The longest wait, not a fixed delay: polling ends as soon as its condition holds. The same limit
// applies to outside processes that start or end.
constexpr int kWaitMs = 5000;

// The condition is tested before the clock, so it runs at least once, and the limit can be passed
// by one such test and a 20 ms pause. Many conditions store their last screenshot in a captured
// variable, which the caller then uses for the saved picture and the failure message, even after a
// timeout.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);  // keeps the event loop turning while the X server catches up
    }
    return true;
}

// A plain magenta window under the panels that counts the clicks it gets.
class Backdrop : public QRasterWindow {
public:
    // Goes up for a press of any mouse button; a click that a panel keeps for itself leaves it
    // unchanged.
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::magenta); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Window 0 stands for the whole screen, so the grab holds the panels together with what lies
// beneath them. Pixels in the result count from the area's corner: screen point (640, 643) in an
// area at (585, 586) is pixel (55, 57).
QImage grabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// All three channels must agree. With a tolerance of 12, (243, 12, 255) still counts as magenta
// and (242, 0, 255) does not; a negated call needs just one channel to be further off.
bool near(QColor actual, QColor expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Gives an empty string when the program cannot be started or prints nothing; the exit code is not
// looked at. Callers therefore check their first result for emptiness before they compare later
// ones with it.
QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(kWaitMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Each test runs twice: the parameter tells whether a compositing manager is to be running.
class IndicatorsOnX11 : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            startCompositor();
        // A failed ASSERT in startCompositor() leaves only that function, so this check is what
        // ends SetUp then. In the plain run it makes sure that no compositor is there already.
        ASSERT_EQ(isCompositorRunning(), GetParam());
        // The backdrop must not take the focus itself: the field is to keep it.
        m_backdrop.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_backdrop.setGeometry(0, 0, 1280, 800);
        m_backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_backdrop));
    }

    // The indicators go first, while the windows, screens and scheduler they were built with still
    // exist, and the compositor goes last. Google Test calls this after a failed SetUp too, hence
    // the look at the process state.
    void TearDown() override
    {
        m_ring.reset();
        m_ripple.reset();
        m_notch.reset();
        m_glow.reset();
        m_bubble.reset();
        m_backdrop.hide();
        if (m_compositor.state() != QProcess::NotRunning) {
            m_compositor.terminate();  // ends only the compositor this test started, by its pid
            m_compositor.waitForFinished(kWaitMs);
            // The next plain run asserts in SetUp that no compositor is seen, so the wait lasts
            // beyond the end of the process until that holds.
            waitFor([] { return !isCompositorRunning(); });
        }
    }

    void startCompositor()
    {
        m_compositor.setProcessChannelMode(QProcess::ForwardedChannels);
        m_compositor.start(QStringLiteral("xcompmgr"), {});
        // A started process is not yet a compositor at work, so its start and its effect are
        // waited for in turn.
        ASSERT_TRUE(m_compositor.waitForStarted(kWaitMs));
        ASSERT_TRUE(waitFor(isCompositorRunning));
    }

    // The suffix keeps the two runs from overwriting each other's pictures: "ripple" becomes
    // ripple-plain.png or ripple-composited.png.
    QString shotName(const QString &what) const
    {
        return QDir(QStringLiteral(PARLENDO_SCREENSHOT_DIR))
            .filePath(what + (GetParam() ? QStringLiteral("-composited.png") : QStringLiteral("-plain.png")));
    }

    // The result of saving is not checked, so a picture that cannot be written does not fail a
    // test.
    void save(const QImage &image, const QString &what) const
    {
        QDir().mkpath(QStringLiteral(PARLENDO_SCREENSHOT_DIR));
        image.save(shotName(what));
    }

    QtScheduler m_scheduler;
    QtScreens m_screens;
    QuickOverlayWindows m_windows;
    QRandomGenerator m_random{1};
    std::unique_ptr<FloatingIndicator> m_ring =
        std::make_unique<FloatingIndicator>(m_windows, m_screens, m_scheduler, m_random);
    std::unique_ptr<WaveRippleIndicator> m_ripple =
        std::make_unique<WaveRippleIndicator>(m_windows, m_screens, m_scheduler);
    std::unique_ptr<NotchPillIndicator> m_notch =
        std::make_unique<NotchPillIndicator>(m_windows, m_screens, m_scheduler);
    std::unique_ptr<ScreenEdgeGlowIndicator> m_glow =
        std::make_unique<ScreenEdgeGlowIndicator>(m_windows, m_screens, m_scheduler);
    std::unique_ptr<SpatialBubbleIndicator> m_bubble =
        std::make_unique<SpatialBubbleIndicator>(m_windows, m_screens, m_scheduler, m_random);
    Backdrop m_backdrop;
    QProcess m_compositor;
};

}  // namespace

TEST_P(IndicatorsOnX11, RingShowsEachPhaseColourOverTheWindowBeneath)
{
    m_ring->show(std::nullopt);
    m_ring->setTargetLevel(0.6);
    // No window manager is there to reserve an edge, so the bottom is the screen's own 800: the
    // panel starts at (585, 586) and the orb's centre is at (640, 643).
    const QRect panel(585, 800 - 80 - 134, 110, 134);
    const QPoint orb = panel.topLeft() + QPoint(55, 134 - 77);
    const FloatingIndicatorPhase phases[] = {FloatingIndicatorPhase::recording, FloatingIndicatorPhase::transcribing,
                                             FloatingIndicatorPhase::error};
    for (const FloatingIndicatorPhase phase : phases) {
        SCOPED_TRACE(qPrintable(rawValue(phase)));
        m_ring->setPhase(phase);
        const QColor expected = ringPalette(phase).orbColor;
        QImage shot;
        // Polling covers the mapping of the window, its fade-in and the change of phase, which
        // need not be on the screen at once.
        EXPECT_TRUE(waitFor([&] {
            shot = grabScreen(panel);
            return near(shot.pixelColor(orb - panel.topLeft()), expected);
        })) << "orb "
            << qPrintable(shot.pixelColor(orb - panel.topLeft()).name());
        save(shot, QStringLiteral("ring-") + rawValue(phase));
        // The panel's corner is not drawn: the window beneath shows there.
        EXPECT_TRUE(near(shot.pixelColor(1, 1), Qt::magenta)) << qPrintable(shot.pixelColor(1, 1).name());
    }
}

TEST_P(IndicatorsOnX11, RippleWavesShowAndItsEmptyPartShowsTheWindowBeneathUnderACompositor)
{
    m_ripple->show();
    m_ripple->setTargetLevel(0.05f);
    const QRect strip(480, 800 - 40 - 60, 320, 60);
    QImage shot;
    ASSERT_TRUE(waitFor([&] {
        shot = grabScreen(strip);
        // Magenta would mean that the strip is not there yet, and black that it is there without
        // waves in a plain run. The wide tolerance of 40 keeps a wave that has barely faded in
        // from ending the wait.
        const QColor middle = shot.pixelColor(160, 30);
        return !near(middle, Qt::magenta, 40) && !near(middle, Qt::black, 40);
    }));
    QTest::qWait(400);  // let the fade-in end before the picture is kept
    shot = grabScreen(strip);
    save(shot, QStringLiteral("ripple"));
    // Above the waves the strip is empty: transparent under a compositor, and without one black
    // inside the strip's mask.
    const QColor empty = shot.pixelColor(160, 2);
    EXPECT_TRUE(near(empty, GetParam() ? QColor(Qt::magenta) : QColor(Qt::black))) << qPrintable(empty.name());
    EXPECT_TRUE(near(shot.pixelColor(0, 0), Qt::magenta));  // outside the rounded corner
}

TEST_P(IndicatorsOnX11, PanelsLeaveTheFocusWhereItIsAndClicksPassThroughTheRipple)
{
    const QString title = QStringLiteral("indicator focus keeper");
    test::GtkTextWindow field(title, test::GtkTextWindow::Field::text);
    ASSERT_TRUE(field.focus().has_value());
    // xdotool prints the id of the focused window; it is compared only as text with later
    // readings.
    const QString fieldWindow = output(QStringLiteral("xdotool"), {"getwindowfocus"});
    ASSERT_FALSE(fieldWindow.isEmpty());

    m_ring->show(QRect(100, 120, 200, 30));
    m_ripple->show();
    ASSERT_TRUE(waitFor([&] { return m_ring->window()->contentOpacity() == 1; }));
    EXPECT_EQ(output(QStringLiteral("xdotool"), {"getwindowfocus"}), fieldWindow);

    // (640, 730) is the middle of the ripple's strip, which covers y from 700 to 760. The backdrop
    // refuses the focus, so a click that reaches it must leave the focus with the field.
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"mousemove", "640", "730", "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return m_backdrop.presses == 1; }));
    EXPECT_EQ(output(QStringLiteral("xdotool"), {"getwindowfocus"}), fieldWindow);
}

TEST_P(IndicatorsOnX11, NotchPillHangsUnderTheTopEdgeInThePhasesColours)
{
    m_notch->show(std::nullopt);
    m_notch->setTargetLevel(0.5);
    const QRect panel(440, 6, 400, 68);
    const FloatingIndicatorPhase phases[] = {FloatingIndicatorPhase::recording, FloatingIndicatorPhase::transcribing};
    for (const FloatingIndicatorPhase phase : phases) {
        SCOPED_TRACE(qPrintable(rawValue(phase)));
        m_notch->setPhase(phase);
        QTest::qWait(1000);  // grown, waves revealed, border turned
        // The pill is dark over the magenta beneath, away from the waves; the panel's corner is not
        // drawn.
        QImage shot;
        EXPECT_TRUE(waitFor([&] {
            shot = grabScreen(panel);
            const QColor fill = shot.pixelColor(100, 24);
            // The sum of the channels must stay under 288, an average of 96. Bare magenta sums to
            // 510, so a missing pill cannot pass.
            return fill.red() + fill.green() + fill.blue() < 3 * 96;
        })) << qPrintable(shot.pixelColor(100, 24).name());
        save(shot, QStringLiteral("notch-") + rawValue(phase));
        EXPECT_TRUE(near(shot.pixelColor(2, 2), Qt::magenta)) << qPrintable(shot.pixelColor(2, 2).name());
    }
}

TEST_P(IndicatorsOnX11, EdgeGlowLeavesTheMiddleOfTheScreenShowing)
{
    m_glow->show(std::nullopt);
    const QRect screen(0, 0, 1280, 800);
    const FloatingIndicatorPhase phases[] = {FloatingIndicatorPhase::recording, FloatingIndicatorPhase::committing};
    for (const FloatingIndicatorPhase phase : phases) {
        SCOPED_TRACE(qPrintable(rawValue(phase)));
        m_glow->setPhase(phase);
        m_glow->updateLevel(0.2f);
        QTest::qWait(1200);  // sprung in, palette faded across
        QImage shot;
        EXPECT_TRUE(waitFor([&] {
            shot = grabScreen(screen);
            // The glow's colour at the top edge is not fixed here; the check asks only that the
            // pixel is clearly no longer the backdrop's.
            return !near(shot.pixelColor(640, 3), Qt::magenta, 40);
        }));
        save(shot, QStringLiteral("glow-") + rawValue(phase));
        EXPECT_TRUE(near(shot.pixelColor(640, 400), Qt::magenta)) << qPrintable(shot.pixelColor(640, 400).name());
        EXPECT_TRUE(near(shot.pixelColor(640, 200), Qt::magenta)) << qPrintable(shot.pixelColor(640, 200).name());
    }
    m_glow->hide();
    EXPECT_TRUE(waitFor([&] { return !m_glow->window()->isVisible(); }));
    // The window beneath repaints once the server has unmapped the panel.
    EXPECT_TRUE(waitFor([&] { return near(grabScreen(QRect(640, 3, 1, 1)).pixelColor(0, 0), Qt::magenta); }));
}

TEST_P(IndicatorsOnX11, BubbleAndThreeBodyShowBelowTheMiddle)
{
    // A square of 260, centred at x = 640, with its top 60 pixels below the screen's middle.
    const QRect panel(640 - 130, 400 + 60, 260, 260);
    struct Shot {
        OverlayIndicatorStyle style;
        FloatingIndicatorPhase phase;
    };
    const Shot shots[] = {{OverlayIndicatorStyle::spatialBubble, FloatingIndicatorPhase::recording},
                          {OverlayIndicatorStyle::spatialBubble, FloatingIndicatorPhase::transcribing},
                          {OverlayIndicatorStyle::threeBody, FloatingIndicatorPhase::recording},
                          {OverlayIndicatorStyle::threeBody, FloatingIndicatorPhase::committing}};
    m_bubble->setStyle(OverlayIndicatorStyle::spatialBubble);
    m_bubble->show(std::nullopt);
    for (const Shot &s : shots) {
        SCOPED_TRACE(qPrintable(rawValue(s.style) + " " + rawValue(s.phase)));
        // The style changes while the panel is showing: the third shot goes from spatialBubble to
        // threeBody without a new show().
        m_bubble->setStyle(s.style);
        m_bubble->setPhase(s.phase);
        m_bubble->setRms(0.15f);
        QTest::qWait(700);
        QImage shot;
        const bool bubble = s.style == OverlayIndicatorStyle::spatialBubble;
        EXPECT_TRUE(waitFor([&] {
            shot = grabScreen(panel);
            // The bubble's colour is read from its model anew at each try, so the comparison
            // follows a colour that changes meanwhile. For threeBody the first grab ends the wait,
            // and the 700 ms before it give the animation its time.
            return !bubble || near(shot.pixelColor(130, 130), m_bubble->bubbleModel().bubbleColour(), 40);
        })) << qPrintable(shot.pixelColor(130, 130).name());
        save(shot, rawValue(s.style) + "-" + rawValue(s.phase));
        EXPECT_TRUE(near(shot.pixelColor(2, 2), Qt::magenta)) << qPrintable(shot.pixelColor(2, 2).name());
    }
}

TEST_P(IndicatorsOnX11, NewStylesLeaveTheFocusWhereItIs)
{
    const QString title = QStringLiteral("indicator focus keeper");
    test::GtkTextWindow field(title, test::GtkTextWindow::Field::text);
    ASSERT_TRUE(field.focus().has_value());
    const QString fieldWindow = output(QStringLiteral("xdotool"), {"getwindowfocus"});
    ASSERT_FALSE(fieldWindow.isEmpty());

    m_notch->show(QRect(100, 120, 200, 30));
    m_glow->show(QRect(100, 120, 200, 30));
    m_bubble->setStyle(OverlayIndicatorStyle::threeBody);
    m_bubble->show(QRect(100, 120, 200, 30));
    ASSERT_TRUE(waitFor([&] { return m_glow->window()->contentOpacity() == 1; }));
    EXPECT_EQ(output(QStringLiteral("xdotool"), {"getwindowfocus"}), fieldWindow);
    // Clicks pass through all three.
    const int presses = m_backdrop.presses;
    // (640, 590) is the centre of the place where the bubble test expects its panel, and (640, 3)
    // is where the edge glow test looks for the glow. Each click must add one to the count taken
    // above.
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"mousemove", "640", "590", "click", "1"}));
    ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"), {"mousemove", "640", "3", "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return m_backdrop.presses == presses + 2; }));
    EXPECT_EQ(output(QStringLiteral("xdotool"), {"getwindowfocus"}), fieldWindow);
}

// Google Test wants each name suffix to be unique and made of letters, digits or underscores, so
// the bool is turned into words. The plain run is listed first.
INSTANTIATE_TEST_SUITE_P(Compositing, IndicatorsOnX11, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("WithCompositor") : std::string("WithoutCompositor");
                         });
