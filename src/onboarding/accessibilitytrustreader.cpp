/*
 * Answers a trust request from a task posted to the scheduler, wrapped by the lifetime guard so
 * that it does not touch a reader already destroyed.
 */
#include "onboarding/accessibilitytrustreader.h"

#include "core/scheduler.h"

namespace parlendo {

ScheduledTrustReader::ScheduledTrustReader(Accessibility &accessibility, Scheduler &scheduler)
    : m_accessibility(accessibility),
      m_scheduler(scheduler)
{}

ScheduledTrustReader::~ScheduledTrustReader() = default;

void ScheduledTrustReader::readTrust(Answer answer)
{
    m_scheduler.post(m_lifetime.guarded([this, answer = std::move(answer)] { answer(m_accessibility.trust()); }));
}

}  // namespace parlendo
