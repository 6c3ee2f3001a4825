#pragma once

#include "core/result.h"

#include <QObject>
#include <QSignalSpy>

#include <functional>
#include <optional>

namespace parlendo::test {

// Starts an operation that answers through a completion and waits for the answer with the event
// loop running (the back ends answer through it). Nothing on timeout.
template <typename T>
std::optional<Result<T>> awaitResult(const std::function<void(std::function<void(Result<T>)>)> &start,
                                     int timeoutMs = 20000)
{
    QObject notifier;
    QSignalSpy spy(&notifier, &QObject::objectNameChanged);
    std::optional<Result<T>> answer;
    start([&](Result<T> result) {
        answer.emplace(std::move(result));
        notifier.setObjectName(QStringLiteral("answered"));
    });
    if (!answer && !spy.wait(timeoutMs))
        return std::nullopt;
    return answer;
}

}  // namespace parlendo::test
