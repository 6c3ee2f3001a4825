#pragma once

#include "core/lifetimeguard.h"

#include <functional>

namespace parlendo {

class Accessibility;
class Scheduler;

// Whether the process is trusted for accessibility, read without holding up the caller: the check
// is a round trip on the bus. The answer comes later on the GUI thread. GUI thread only.
class TrustReader {
public:
    virtual ~TrustReader() = default;

    // The last answer any read gave (false before the first).
    virtual bool lastAnswer() const = 0;
    virtual void read(std::function<void(bool trusted)> answered) = 0;
};

// For now: the synchronous check, run on a later turn of the event loop. It still holds the GUI
// thread for the round trip itself; an asynchronous reader takes its place once the accessibility
// layer offers one.
class DeferredTrustReader final : public TrustReader {
public:
    DeferredTrustReader(const Accessibility &accessibility, Scheduler &scheduler);

    bool lastAnswer() const override { return m_last; }
    void read(std::function<void(bool)> answered) override;

private:
    const Accessibility &m_accessibility;
    Scheduler &m_scheduler;
    bool m_last = false;
    LifetimeGuard m_guard;
};

}  // namespace parlendo
