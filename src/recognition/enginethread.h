#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace parlendo {

// One long-lived worker thread of an engine. Jobs run there one after another in the order they
// were posted, so a model handle is never used by two threads at once. The destructor lets the
// running job finish, drops the jobs not yet started and joins the thread.
class EngineThread final {
public:
    explicit EngineThread(const QString &name);
    ~EngineThread();
    EngineThread(const EngineThread &) = delete;
    EngineThread &operator=(const EngineThread &) = delete;

    // Any thread.
    void post(std::function<void()> job);

private:
    QThread m_thread;
    QObject *m_context;  // lives on m_thread; deleted there when the thread finishes
};

}  // namespace parlendo
