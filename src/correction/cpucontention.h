#pragma once

#include <QList>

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
std::optional<CpuContention> readCpuContention();

// The cores a process running `demand` threads gets from `processors` when every group takes
// what it asks up to an equal share, and the threads within one group share its part alike.
double fairCoreShare(int processors, int demand, const CpuContention &contention);

// The threads a decode gets. `base` while the fair share gives that many cores; else as many as
// the share gives whole, at least two (or `base` if smaller). Graph threads wait for each other at
// every step, so threads that must take turns on a core cost more than they bring; two still beat
// one on a machine whose every core is taken. Unknown contention: `base`.
int llamaThreadsFor(int processors, int base, const std::optional<CpuContention> &contention);

}  // namespace parlendo
