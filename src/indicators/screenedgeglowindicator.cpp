/*
 * Drives one overlay window at 60 Hz: each tick renders the model for the window's size, then cuts
 * the mask to the depth the smoothed level needs. show() picks the display, draws a first frame,
 * maps the window and starts the ticker and the fade; hide() keeps the ticker going until the fade
 * has ended. Two motions add up on screen: the model's spring, drawn into the picture, and the
 * fade of the window's opacity.
 */
#include "indicators/screenedgeglowindicator.h"

#include "indicators/qmlcontent.h"
#include "platform/overlay/overlaywindow.h"

#include <cmath>

namespace parlendo {

namespace {

constexpr std::chrono::milliseconds kFadeIn(500);
constexpr std::chrono::milliseconds kFadeOut(350);
constexpr int kMaskStep = 4;

}  // namespace

ScreenEdgeGlowIndicator::ScreenEdgeGlowIndicator(OverlayWindows &windows, const Screens &screens, Scheduler &scheduler)
    : m_windows(windows),
      m_locator(screens),
      m_scheduler(scheduler),
      m_clock(scheduler),
      m_ticker(scheduler, 1.0 / 60.0, [this] { onFrame(); }),
      m_fade(scheduler)
{}

ScreenEdgeGlowIndicator::~ScreenEdgeGlowIndicator() = default;

void ScreenEdgeGlowIndicator::prepare(const ScreenInfo &screen)
{
    if (m_window && m_screenFrame == screen.frame)
        return;
    // Both work on the window about to be replaced, and the fade holds a plain pointer to it, so
    // they stop first.
    m_fade.stop();
    m_ticker.stop();
    if (m_window)
        m_window->hide();
    m_screenFrame = screen.frame;
    m_window = m_windows.create(OverlayInput::clickThrough);
    m_window->setContent(indicatorQml(QStringLiteral("ScreenEdgeGlow.qml")),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject *>(&m_model)}});
    m_window->setGeometry(screen.frame);
    m_window->keepComposited();
    // No real depth is negative, so the next updateMask() must cut the new window.
    m_maskDepth = -1;
}

void ScreenEdgeGlowIndicator::show(const std::optional<QRect> &anchor)
{
    if (const std::optional<ScreenInfo> screen = m_locator.indicatorScreen(anchor))
        prepare(*screen);
    if (!m_window)
        return;
    m_model.setAnimating(true, m_clock.seconds());
    // The fade starts from the opacity it finds, so this makes a repeated show begin from
    // transparent too.
    m_window->setContentOpacity(0);
    // Drawn before mapping, so the window appears with a current picture and mask.
    onFrame();
    m_window->showAndRaise();
    if (!m_ticker.isActive())
        m_ticker.start();
    m_fade.run(*m_window, 1, kFadeIn, easeOut());
}

void ScreenEdgeGlowIndicator::hide()
{
    m_model.setAnimating(false, m_clock.seconds());
    if (!m_window || !m_window->isVisible())
        return;
    m_fade.run(*m_window, 0, kFadeOut, easeIn(), [this] {
        if (m_model.isAnimating())
            return;  // shown again during the fade
        m_window->hide();
        m_ticker.stop();
    });
}

void ScreenEdgeGlowIndicator::setPhase(FloatingIndicatorPhase phase) { m_model.setPhase(phase, m_clock.seconds()); }

void ScreenEdgeGlowIndicator::updateLevel(float rms)
{
    m_scheduler.post(
        m_guard.guarded([this, level = ScreenEdgeGlowModel::scaledLevel(rms)] { m_model.deliverLevel(level); }));
}

void ScreenEdgeGlowIndicator::onFrame()
{
    // The spring and the palette use the same clock as setAnimating() and setPhase(); the swirl
    // follows wall time.
    m_model.render(m_window->geometry().size(), m_clock.seconds(), secondsSinceReferenceDate(m_scheduler.wallNow()));
    updateMask();
}

void ScreenEdgeGlowIndicator::updateMask()
{
    // The band only: how deep depends on the level, in steps so that the shape changes seldom.
    const int depth = int(std::ceil(ScreenEdgeGlowModel::bandDepth(m_model.smoothedLevel()) / kMaskStep)) * kMaskStep;
    if (depth == m_maskDepth)
        return;
    m_maskDepth = depth;
    const QRect all(QPoint(0, 0), m_window->geometry().size());
    // In a window no more than twice the depth across, the inner rectangle is empty and the whole
    // window stays.
    m_window->setMask(QRegion(all) - QRegion(all.adjusted(depth, depth, -depth, -depth)));
}

}  // namespace parlendo
