/*
 * Gives each task its own single-shot timer, listed by id until it fires or is cancelled; a task
 * runs only if its id is still listed.
 */
#include "scheduler.h"

#include <QTimer>

namespace parlendo {

QtScheduler::QtScheduler(QObject *parent) : QObject(parent) {}

QtScheduler::~QtScheduler()
{
    for (auto &[id, timer] : m_timers)
        delete timer;
}

Scheduler::TaskId QtScheduler::postAfter(std::chrono::milliseconds delay, Task task)
{
    const TaskId id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        // The timer is still emitting and its connection holds this lambda, so it is deleted
        // later, not here. Unlisting it before the task runs makes a cancel of the same id from
        // within the task harmless.
        it->second->deleteLater();
        m_timers.erase(it);
        task();
    });
    m_timers.emplace(id, timer);
    timer->start(delay);
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second->deleteLater();
    m_timers.erase(it);
}

double secondsSinceReferenceDate(const QDateTime &moment)
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Dividing as a double keeps the milliseconds: 1500 ms after the reference gives 1.5, and
    // earlier moments are negative.
    return double(moment.toMSecsSinceEpoch() - reference) / 1000.0;
}

}  // namespace parlendo
