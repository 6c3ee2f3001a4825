/*
 * Moves a window's content opacity along a timing curve, one ticker step at a time. run() stores
 * the end points and starts the ticker, step() sets the opacity for each frame, and the last step
 * stops the ticker before calling the completion. The window is held by plain pointer, so a fade
 * must be stopped before its window goes.
 */
#include "indicators/opacityfade.h"

#include "platform/overlay/overlaywindow.h"

#include <algorithm>
#include <cmath>

namespace parlendo {

namespace {
constexpr double kStep = 1.0 / 60.0;

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}
}  // namespace

QEasingCurve defaultTiming() { return bezier(QPointF(0.25, 0.1), QPointF(0.25, 1)); }

QEasingCurve easeInEaseOut() { return bezier(QPointF(0.42, 0), QPointF(0.58, 1)); }

QEasingCurve easeIn() { return bezier(QPointF(0.42, 0), QPointF(1, 1)); }

QEasingCurve easeOut() { return bezier(QPointF(0, 0), QPointF(0.58, 1)); }

OpacityFade::OpacityFade(Scheduler &scheduler) : m_ticker(scheduler, kStep, [this] { step(); }) {}

void OpacityFade::run(OverlayWindow &window, qreal to, std::chrono::milliseconds duration, QEasingCurve curve,
                      std::function<void()> done)
{
    m_window = &window;
    m_from = window.contentOpacity();
    m_to = to;
    m_duration = std::chrono::duration<double>(duration).count();
    m_frames = 0;
    m_curve = std::move(curve);
    m_done = std::move(done);
    m_ticker.start();
}

void OpacityFade::stop()
{
    m_ticker.stop();
    m_done = nullptr;
}

void OpacityFade::step()
{
    ++m_frames;
    // Counted in whole frames, so a fade of 0.3 s ends on its 18th step exactly.
    const int total = std::max(1, int(std::lround(m_duration / kStep)));
    // A zero duration gives a total of one, so the first step already lands on the target.
    const double progress = std::min(double(m_frames) / total, 1.0);
    m_window->setContentOpacity(m_from + (m_to - m_from) * m_curve.valueForProgress(progress));
    if (progress < 1.0)
        return;
    // Stopped and emptied before the call, so a completion that starts another fade keeps its
    // ticker and its own completion.
    m_ticker.stop();
    if (auto done = std::exchange(m_done, nullptr))
        done();
}

}  // namespace parlendo
