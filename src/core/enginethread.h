#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace parlendo {

// One long-lived worker thread of an engine: the thread of every model worker (whisper,
// sherpa-onnx, llama). Jobs run there one after another in the order they were posted, so a model
// handle is never used by two threads at once.
//
// Quitting (stop(), or the destructor): the owner's abort hook is called on the owner's thread, so
// the running job ends at its library's next check (whisper's abort flag, llama's abort callback);
// the jobs not yet started are dropped, each running its `onDropped` on the worker instead (a job
// that must answer its caller, or free a model there, passes one). The destructor then joins the
// thread, waiting kJoinBoundMs for the running job; a job that cannot be aborted (a model load, a
// sherpa-onnx decode) and still runs after that is waited for to its end, after a printed warning,
// since it uses its owner's fields.
class EngineThread final {
public:
    static constexpr int kJoinBoundMs = 3000;

    explicit EngineThread(const QString &name, std::function<void()> abortRunningJob = {});
    ~EngineThread();
    EngineThread(const EngineThread &) = delete;
    EngineThread &operator=(const EngineThread &) = delete;

    // Any thread. Once quitting, `job` is dropped and `onDropped` (if any) runs in its place.
    void post(std::function<void()> job, std::function<void()> onDropped = {});

    // Starts quitting; the destructor does it too. Owner's thread; once only.
    void stop();

private:
    QThread m_thread;
    QObject *m_context;  // lives on m_thread; deleted there when the thread finishes
    std::function<void()> m_abortRunningJob;
    std::atomic<bool> m_stopping{false};
};

}  // namespace parlendo
