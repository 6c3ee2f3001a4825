#pragma once

#include "dashboard/trustreader.h"

#include <QList>

#include <functional>

namespace parlendo {

// Holds every read until the test answers it, as a slow bus would.
class FakeTrustReader final : public TrustReader {
public:
    bool lastAnswer() const override { return last; }
    void read(std::function<void(bool)> answered) override
    {
        ++reads;
        if (onRead)
            onRead();
        pending.append(std::move(answered));
    }

    // Answers every waiting read.
    void answer(bool trusted)
    {
        last = trusted;
        const QList<std::function<void(bool)>> waiting = std::exchange(pending, {});
        for (const auto &answered : waiting)
            answered(trusted);
    }

    bool last = false;
    int reads = 0;
    std::function<void()> onRead;
    QList<std::function<void(bool)>> pending;
};

}  // namespace parlendo
