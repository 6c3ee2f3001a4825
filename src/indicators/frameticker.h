#pragma once

#include "core/scheduler.h"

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

}  // namespace parlendo
