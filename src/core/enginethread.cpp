/*
 * Runs jobs as queued calls on a context object that lives on the worker thread, whose event loop
 * takes them in order. One atomic flag, read as each job's turn comes, decides between the job and
 * its onDropped. The destructor sets the flag, queues the thread's quit behind the remaining jobs
 * and joins.
 */
#include "core/enginethread.h"

#include "core/log.h"

#include <QDeadlineTimer>
#include <QMetaObject>

namespace parlendo {

EngineThread::EngineThread(const QString &name, std::function<void()> abortRunningJob)
    : m_context(new QObject),
      m_abortRunningJob(std::move(abortRunningJob))
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

EngineThread::~EngineThread()
{
    stop();
    // Behind every job still queued, so each of them is dropped through its onDropped first.
    QMetaObject::invokeMethod(
        m_context, [thread = &m_thread] { thread->quit(); }, Qt::QueuedConnection);
    if (m_thread.wait(QDeadlineTimer(kJoinBoundMs)))
        return;
    printLine(QStringLiteral("⚠️ [EngineThread] %1 退出时任务仍在运行（超过 %2 ms），等待其结束")
                  .arg(m_thread.objectName())
                  .arg(kJoinBoundMs));
    m_thread.wait();
}

void EngineThread::stop()
{
    // Set before the abort, so the next queued job cannot start when the running one ends. The
    // exchange keeps a second call, such as the destructor's, from aborting again.
    if (m_stopping.exchange(true))
        return;
    if (m_abortRunningJob)
        m_abortRunningJob();
}

void EngineThread::post(std::function<void()> job, std::function<void()> onDropped)
{
    QMetaObject::invokeMethod(
        m_context,
        [stopping = &m_stopping, job = std::move(job), onDropped = std::move(onDropped)] {
            if (!stopping->load())
                job();
            else if (onDropped)
                onDropped();
        },
        Qt::QueuedConnection);
}

}  // namespace parlendo
