/*
 * Looks pids up in a hash the test fills, while the active pid is stored on its own, so it may
 * name a process that was never added.
 */
#pragma once

#include "platform/appidentity/runningapplications.h"

#include <QHash>

namespace parlendo {

// Applications a test declares; counts lookups so a test can tell whether one happened.
class FakeRunningApplications final : public RunningApplications {
public:
    void add(const RunningApplication &app) { m_apps.insert(app.pid, app); }
    void remove(qint64 pid) { m_apps.remove(pid); }
    void setActivePid(std::optional<qint64> pid) { m_activePid = pid; }

    std::optional<RunningApplication> application(qint64 pid) const override
    {
        // Counted before the search, so a lookup that finds nothing counts as well.
        ++m_lookups;
        const auto it = m_apps.constFind(pid);
        if (it == m_apps.cend())
            return std::nullopt;
        return *it;
    }
    std::optional<qint64> activeWindowPid() const override { return m_activePid; }

    int lookups() const { return m_lookups; }

private:
    QHash<qint64, RunningApplication> m_apps;
    std::optional<qint64> m_activePid;
    // Mutable because application() is const.
    mutable int m_lookups = 0;
};

}  // namespace parlendo
