#pragma once

#include <algorithm>
#include <chrono>

namespace parlendo::bench {

inline constexpr int kRuns = 7;

// The best wall time of `kRuns` runs of `work`, in seconds: the figure least disturbed by
// whatever else the machine is doing.
template <typename Work>
double bestSeconds(Work work)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace parlendo::bench
