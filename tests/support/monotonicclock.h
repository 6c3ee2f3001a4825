#pragma once

#include <QtGlobal>

#include <ctime>

namespace parlendo::test {

// Nanoseconds on CLOCK_MONOTONIC: one clock every process on the machine reads alike, so stamps
// taken in the harness, the app and the target windows compare directly.
inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace parlendo::test
