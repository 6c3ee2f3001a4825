/*
 * Keeps tasks in a map ordered by due time, then id, so the first entry is the next to run and
 * ties run in posting order. Advancing takes entries off the front and moves the clock to each due
 * time.
 */
#include "fakescheduler.h"

#include <algorithm>

namespace parlendo {

Scheduler::TaskId FakeScheduler::postAfter(std::chrono::milliseconds delay, Task task)
{
    const TaskId id = m_nextId++;
    m_tasks.emplace(Key{m_now + std::max(delay, std::chrono::milliseconds(0)), id}, std::move(task));
    return id;
}

FakeScheduler::Key FakeScheduler::keyOf(TaskId id) const
{
    for (const auto &[key, task] : m_tasks)
        if (key.second == id)
            return key;
    // Ids start at 1, so this key with id 0 matches no task and cancel() erases nothing.
    return {};
}

QDateTime FakeScheduler::wallNow() const
{
    return m_wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_start).count());
}

void FakeScheduler::advance(std::chrono::milliseconds by)
{
    const Clock::time_point end = m_now + by;
    while (!m_tasks.empty() && m_tasks.begin()->first.first <= end) {
        // Out of the map before it runs, so the task may post or cancel freely.
        auto node = m_tasks.extract(m_tasks.begin());
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
    }
    m_now = std::max(m_now, end);  // a task may have let time elapse past the end
}

}  // namespace parlendo
