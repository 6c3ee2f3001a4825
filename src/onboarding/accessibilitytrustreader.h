#pragma once

#include "core/lifetimeguard.h"
#include "platform/accessibility/accessibility.h"

#include <functional>

namespace parlendo {

class Scheduler;

// Reads whether we are trusted for accessibility without the caller waiting on the accessibility
// bus. The answer comes later, on the GUI thread, through the callback; a caller that may be gone
// by then guards its callback itself. GUI thread.
class AccessibilityTrustReader {
public:
    using Answer = std::function<void(const AccessibilityTrust &trust)>;

    virtual ~AccessibilityTrustReader() = default;
    virtual void readTrust(Answer answer) = 0;
};

// Reads Accessibility::trust() on a later turn of the scheduler. The read itself still runs on the
// GUI thread: this stands in until the accessibility layer reads trust off that thread. Both
// references must outlive the reader; answers still queued when it goes are dropped.
class ScheduledTrustReader final : public AccessibilityTrustReader {
public:
    ScheduledTrustReader(Accessibility &accessibility, Scheduler &scheduler);
    ~ScheduledTrustReader() override;

    void readTrust(Answer answer) override;

private:
    Accessibility &m_accessibility;
    Scheduler &m_scheduler;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
