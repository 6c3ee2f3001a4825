#pragma once

#include "core/scheduler.h"

#include <map>
#include <utility>

namespace parlendo {

// A scheduler on a virtual clock: nothing runs until the test advances time.
class FakeScheduler final : public Scheduler {
public:
    TaskId postAfter(std::chrono::milliseconds delay, Task task) override;
    void cancel(TaskId id) override { m_tasks.erase(keyOf(id)); }
    Clock::time_point now() const override { return m_now; }
    QDateTime wallNow() const override;

    // Moves the clock forward, running every task that falls due, in time order (tasks posted while
    // advancing run too when they fall within the interval).
    void advance(std::chrono::milliseconds by);
    // Runs what is due now, without moving the clock.
    void runDue() { advance(std::chrono::milliseconds(0)); }
    // Moves the clock as a blocking call takes time: nothing runs now; what fell due runs at the
    // next advance.
    void elapse(std::chrono::milliseconds by) { m_now += by; }
    size_t pendingCount() const { return m_tasks.size(); }

private:
    using Key = std::pair<Clock::time_point, TaskId>;
    Key keyOf(TaskId id) const;

    std::map<Key, Task> m_tasks;
    Clock::time_point m_start{};
    Clock::time_point m_now{};
    const QDateTime m_wallStart = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    TaskId m_nextId = 1;
};

}  // namespace parlendo
