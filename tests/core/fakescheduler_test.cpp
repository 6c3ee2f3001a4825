/*
 * Checks a scheduler that runs on virtual time, so that tests using it need no real waiting.
 * Posted tasks wait until advance() moves the clock, and then run in order of due time, with ties
 * in posting order. The wall clock moves along by the same amount.
 */
#include "core/fake/fakescheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace parlendo;
using namespace std::chrono_literals;

TEST(FakeScheduler, RunsTasksInDueOrderOnlyWhenTimeAdvances)
{
    FakeScheduler scheduler;
    std::vector<int> ran;
    scheduler.postAfter(200ms, [&] { ran.push_back(2); });
    scheduler.postAfter(100ms, [&] { ran.push_back(1); });
    scheduler.post([&] { ran.push_back(0); });
    EXPECT_TRUE(ran.empty());

    scheduler.advance(150ms);
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
    // 150 ms plus 50 ms reaches 200 ms exactly, so a task due at the very end of an interval still
    // runs.
    scheduler.advance(50ms);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(FakeScheduler, TaskSeesItsOwnDueTimeAndMayPostWithinTheInterval)
{
    FakeScheduler scheduler;
    const auto start = scheduler.now();
    std::vector<long> at;
    auto elapsed = [&] {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count());
    };
    scheduler.postAfter(100ms, [&] {
        at.push_back(elapsed());
        scheduler.postAfter(50ms, [&] { at.push_back(elapsed()); });
    });
    // The inner task is due at 100 + 50 = 150 ms, within this one step. Afterwards the clock
    // stands at the full 1000 ms, not at the last task.
    scheduler.advance(1s);
    EXPECT_EQ(at, (std::vector<long>{100, 150}));
    EXPECT_EQ(elapsed(), 1000);
}

TEST(FakeScheduler, CancelledTaskNeverRunsAndSameTimeKeepsPostingOrder)
{
    FakeScheduler scheduler;
    std::vector<char> ran;
    scheduler.postAfter(10ms, [&] { ran.push_back('a'); });
    const auto b = scheduler.postAfter(10ms, [&] { ran.push_back('b'); });
    scheduler.postAfter(10ms, [&] { ran.push_back('c'); });
    scheduler.cancel(b);
    // Cancelling an unknown id has no effect.
    scheduler.cancel(9999);
    scheduler.advance(10ms);
    EXPECT_EQ(ran, (std::vector<char>{'a', 'c'}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(FakeScheduler, WallClockMovesWithVirtualTime)
{
    FakeScheduler scheduler;
    const QDateTime before = scheduler.wallNow();
    scheduler.advance(2500ms);
    EXPECT_EQ(before.msecsTo(scheduler.wallNow()), 2500);
}
