#pragma once

#include "awaitedanswer.h"

#include <QDeadlineTimer>
#include <QTest>

namespace parlendo::test {

// Runs the event loop until `condition` holds or kAnswerTimeoutMs have passed; answers whether it
// holds. For outcomes that come through the event loop with no signal to wait on. (QTRY_* report
// to QtTest, not to GoogleTest: a failed one ends the test body silently.)
template <typename Condition>
bool eventually(Condition condition)
{
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace parlendo::test
