#pragma once

#include <QList>
#include <QProcess>

#include <memory>

namespace parlendo::test {

class AppLauncher;

// openbox as the window manager of the test's X display, started in the app's environment. Ready
// once it has taken the screen (_NET_SUPPORTING_WM_CHECK on the root): windows mapped from then on
// are its to place and focus. Dropped, it is ended and the root properties it set are removed: the
// X server outlives it within a test process, and a later test without a window manager would
// find its stale _NET_ACTIVE_WINDOW, which the app takes for a running window manager's answer.
// GUI thread.
class Openbox {
public:
    explicit Openbox(const AppLauncher &app);
    ~Openbox();

    // Waits until openbox has taken the screen; false when it did not within `timeoutMs`.
    bool waitUntilManaging(int timeoutMs) const;
    qint64 pid() const { return m_process->processId(); }

private:
    QList<unsigned long> m_rootPropertiesBefore;
    std::unique_ptr<QProcess> m_process;
};

}  // namespace parlendo::test
