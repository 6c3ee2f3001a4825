#pragma once

namespace parlendo {

// What the end of a dictation needs of the usage counters: one more finished text today. The
// caller counts only texts that are not empty after trimming. GUI thread.
class UsageCounter {
public:
    virtual ~UsageCounter() = default;
    virtual void incrementToday() = 0;
};

}  // namespace parlendo
