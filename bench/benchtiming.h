#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <vector>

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

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The load averages and the running/total threads of /proc/loadavg, for the figures' header.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 3)
                                          : QStringLiteral("?");
}

}  // namespace parlendo::bench
