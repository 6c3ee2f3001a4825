#pragma once

#include "indicators/frameticker.h"

#include <QEasingCurve>

#include <chrono>
#include <functional>

namespace parlendo {

class OverlayWindow;

// Fades an overlay panel's content between two opacities over a duration, stepping at 60 Hz on
// the scheduler, then runs its completion. Starting a fade replaces the running one, whose
// completion then never runs.
class OpacityFade {
public:
    explicit OpacityFade(Scheduler &scheduler);

    void run(OverlayWindow &window, qreal to, std::chrono::milliseconds duration, QEasingCurve curve,
             std::function<void()> done = {});
    void stop();
    bool isRunning() const { return m_ticker.isActive(); }

private:
    void step();

    FrameTicker m_ticker;
    OverlayWindow *m_window = nullptr;
    qreal m_from = 0;
    qreal m_to = 0;
    double m_duration = 0;
    int m_frames = 0;
    QEasingCurve m_curve;
    std::function<void()> m_done;
};

// The system's default animation timing: a gentle ease in and out.
QEasingCurve defaultTiming();
// Slow start and end, for the phase changes.
QEasingCurve easeInEaseOut();
// Slow start, for things leaving.
QEasingCurve easeIn();
// Slow end, for things arriving.
QEasingCurve easeOut();

}  // namespace parlendo
