/*
 * Runs a callback at a steady rate by posting one task at a time, each of which posts its
 * successor; start() cancels a pending task first, so two chains never run together.
 */
#include "indicators/frameticker.h"

#include <QDateTime>

#include <cmath>

namespace parlendo {

FrameTicker::FrameTicker(Scheduler &scheduler, double interval, std::function<void()> onFrame)
    : m_scheduler(scheduler),
      m_interval(interval),
      m_onFrame(std::move(onFrame))
{}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::start()
{
    stop();
    m_steps = 0;
    scheduleNext();
}

void FrameTicker::stop()
{
    if (m_task)
        m_scheduler.cancel(*m_task);
    m_task.reset();
}

void FrameTicker::scheduleNext()
{
    // At 1/60 s the marks round to 17, 33 and 50, giving delays of 17, 16 and 17 ms without drift.
    auto at = [this](qint64 step) { return std::llround(double(step) * m_interval * 1000.0); };
    const std::chrono::milliseconds delay(at(m_steps + 1) - at(m_steps));
    m_task = m_scheduler.postAfter(delay, [this] {
        ++m_steps;
        scheduleNext();  // before the frame, which may stop the ticker
        m_onFrame();
    });
}


}  // namespace parlendo
