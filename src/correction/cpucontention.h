#pragma once

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

// The threads of other programs that want a core right now, grouped the way the scheduler shares
// the machine. With session grouping on (Linux's autogroup), each session gets an equal share
// however many threads it runs, so a build started in a terminal takes at most its session's
// share; without it, every thread counts alone.
struct CpuContention {
    // Runnable threads of other processes in this process's own group.
    int ownGroupOthers = 0;
    // Runnable threads of each other group that has any.
    QList<int> otherGroups;
};

// Reads the runnable threads of every other process from /proc; nothing where /proc is missing.
// Walks every thread of the machine: tens of milliseconds where a desktop runs thousands, so never
// on a dictation's path (CpuContentionGauge keeps it off).
std::optional<CpuContention> readCpuContention();

// The scheduler's own count of the machine's runnable threads, the caller's included (the
// running field of /proc/loadavg): one small read however many threads the machine runs.
// Nothing where it cannot be read.
std::optional<int> readRunnableThreads();

// Whether the scheduler shares the machine between sessions (autogroup) rather than threads.
bool sessionGroupingOn();

// The contention a decode assumes, read without walking the machine's threads on the decode's
// path. The scheduler's count of runnable threads comes first: when those and the decode's
// threads fit in the cores, how they are grouped changes nothing. Otherwise, where the scheduler
// groups threads by session, the grouped reading of readCpuContention serves while it is younger
// than kFresh; a walk for the next decode is started in the background when the last one is older
// than kRefresh, and until one has come every other runnable thread counts alone (the least share
// the decode can get, so it never takes more threads than the cores give). Any thread.
class CpuContentionGauge {
public:
    using Clock = std::chrono::steady_clock;
    struct Sources {
        std::function<std::optional<int>()> runnableThreads = readRunnableThreads;
        std::function<std::optional<CpuContention>()> walk = readCpuContention;
        // Runs the walk away from the caller.
        std::function<void(std::function<void()>)> inBackground;
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        bool sessionGrouping = sessionGroupingOn();
    };
    static constexpr std::chrono::seconds kFresh{30};
    static constexpr std::chrono::seconds kRefresh{2};

    // The process's gauge: walks on Qt's global thread pool.
    static CpuContentionGauge &machine();

    explicit CpuContentionGauge(Sources sources);

    // What a decode of `demand` threads on `processors` cores should assume; nothing when unknown.
    std::optional<CpuContention> reading(int processors, int demand);

private:
    struct Walks;
    Sources m_sources;
    std::shared_ptr<Walks> m_walks;
};

// The cores a process running `demand` threads gets from `processors` when every group takes
// what it asks up to an equal share, and the threads within one group share its part alike.
double fairCoreShare(int processors, int demand, const CpuContention &contention);

// The threads a decode gets. `base` while the fair share gives that many cores; else as many as
// the share gives whole, at least two (or `base` if smaller). Graph threads wait for each other at
// every step, so threads that must take turns on a core cost more than they bring; two still beat
// one on a machine whose every core is taken. Unknown contention: `base`.
int llamaThreadsFor(int processors, int base, const std::optional<CpuContention> &contention);

}  // namespace parlendo
