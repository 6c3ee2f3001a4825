/*
 * Queues each job as an event for a plain QObject living on the worker; once quit() ends the event
 * loop, jobs still queued are not run.
 */
#include "recognition/enginethread.h"

#include <QMetaObject>

namespace parlendo {

EngineThread::EngineThread(const QString &name) : m_context(new QObject)
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

EngineThread::~EngineThread()
{
    m_thread.quit();
    m_thread.wait();
}

void EngineThread::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

}  // namespace parlendo
