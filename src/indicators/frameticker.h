#pragma once

#include "core/scheduler.h"

class QDateTime;

#include <functional>
#include <optional>

namespace parlendo {

// Calls back every `interval` seconds on the scheduler until stopped. Steps are whole
// milliseconds whose sum follows the exact interval (1/60 s alternates 17, 17, 16 ms), so the
// virtual clock of tests and the real one agree on how many frames a span holds.
class FrameTicker {
public:
    FrameTicker(Scheduler &scheduler, double interval, std::function<void()> onFrame);
    ~FrameTicker();
    FrameTicker(const FrameTicker &) = delete;
    FrameTicker &operator=(const FrameTicker &) = delete;

    void start();  // from the beginning; a running ticker starts over
    void stop();
    bool isActive() const { return m_task.has_value(); }

private:
    void scheduleNext();

    Scheduler &m_scheduler;
    double m_interval;
    std::function<void()> m_onFrame;
    std::optional<Scheduler::TaskId> m_task;
    qint64 m_steps = 0;
};

// Seconds on the scheduler's monotonic clock since this clock was made: the time that springs,
// fades and cross-fades are functions of.
class AnimationClock {
public:
    explicit AnimationClock(const Scheduler &scheduler) : m_scheduler(scheduler), m_start(scheduler.now()) {}
    double seconds() const { return std::chrono::duration<double>(m_scheduler.now() - m_start).count(); }

private:
    const Scheduler &m_scheduler;
    Scheduler::Clock::time_point m_start;
};

}  // namespace parlendo
