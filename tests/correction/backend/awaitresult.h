#pragma once

#include "awaitedanswer.h"
#include "core/result.h"

#include <functional>
#include <optional>

namespace parlendo::test {

// Starts an operation that answers through a completion and waits for the answer with the event
// loop running (the back ends answer through it). Nothing on timeout; an answer that comes later
// is dropped harmlessly.
template <typename T>
std::optional<Result<T>> awaitResult(const std::function<void(std::function<void(Result<T>)>)> &start,
                                     int timeoutMs = kAnswerTimeoutMs)
{
    AwaitedAnswer<Result<T>> answer;
    start(answer.callback());
    return answer.wait(timeoutMs);
}

}  // namespace parlendo::test
