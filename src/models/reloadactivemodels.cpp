/*
 * Folds a burst of reload requests into one scheduled task, with a non-zero m_pending marking that
 * one is queued.
 */
#include "models/reloadactivemodels.h"

#include "correction/modelwarmupmanager.h"
#include "recognition/localwhisperservice.h"

namespace parlendo {

ActiveModelReload::ActiveModelReload(LocalWhisperService &whisper, ModelWarmupManager &warmups, Scheduler &scheduler)
    : m_whisper(whisper),
      m_warmups(warmups),
      m_scheduler(scheduler)
{}

ActiveModelReload::~ActiveModelReload()
{
    if (m_pending)
        m_scheduler.cancel(m_pending);
}

void ActiveModelReload::request()
{
    if (m_pending)
        return;
    m_pending = m_scheduler.post([this] {
        // Cleared before the work, so a request made during the unload or warm-up queues a fresh
        // reload.
        m_pending = 0;
        m_whisper.unloadModel();
        m_warmups.warmupAll();
    });
}

}  // namespace parlendo
