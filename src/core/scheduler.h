#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>

namespace parlendo {

// Runs work later on the GUI thread, and tells the time. Time-outs and delays go through it so
// that tests drive them with a virtual clock instead of sleeping. GUI thread only.
class Scheduler {
public:
    using TaskId = quint64;
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs the task on the next turn of the event loop.
    TaskId post(Task task) { return postAfter(std::chrono::milliseconds(0), std::move(task)); }
    // Runs the task once the delay has passed; tasks due at the same time run in posting order.
    virtual TaskId postAfter(std::chrono::milliseconds delay, Task task) = 0;
    // Forgets a task that has not run yet; unknown or finished ids are ignored.
    virtual void cancel(TaskId id) = 0;

    virtual Clock::time_point now() const = 0;  // monotonic, for durations
    virtual QDateTime wallNow() const = 0;      // calendar time, for timestamps
};

// The real scheduler: Qt timers in the thread that owns it.
class QtScheduler final : public QObject, public Scheduler {
public:
    explicit QtScheduler(QObject *parent = nullptr);
    ~QtScheduler() override;

    TaskId postAfter(std::chrono::milliseconds delay, Task task) override;
    void cancel(TaskId id) override;
    Clock::time_point now() const override { return Clock::now(); }
    QDateTime wallNow() const override { return QDateTime::currentDateTime(); }

private:
    std::map<TaskId, QObject *> m_timers;
    TaskId m_nextId = 1;
};

// Seconds from 1 January 2001 (UTC) to a moment: the clock some animations move with.
double secondsSinceReferenceDate(const QDateTime &moment);

}  // namespace parlendo
