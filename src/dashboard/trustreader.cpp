/*
 * Hands the trust check to the scheduler, so read() returns without an answer.
 */
#include "dashboard/trustreader.h"

#include "core/scheduler.h"
#include "platform/accessibility/accessibility.h"

namespace parlendo {

DeferredTrustReader::DeferredTrustReader(const Accessibility &accessibility, Scheduler &scheduler)
    : m_accessibility(accessibility),
      m_scheduler(scheduler)
{}

void DeferredTrustReader::read(std::function<void(bool)> answered)
{
    m_scheduler.post(m_guard.guarded([this, answered = std::move(answered)] {
        // Stored first, so lastAnswer() called inside the callback already gives this value.
        m_last = m_accessibility.isTrusted();
        answered(m_last);
    }));
}

}  // namespace parlendo
