#include "correction/cpucontention.h"

#include <QFile>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace parlendo {
namespace {

TEST(CpuContention, DecodeThreadsFollowTheFairShareOfTheCores)
{
    struct Case {
        const char *what;
        std::optional<CpuContention> contention;
        int threads;
    };
    const QList<int> eightLoneThreads(8, 1);
    const Case cases[] = {
        {"unknown", std::nullopt, 4},
        {"idle machine", CpuContention{}, 4},
        {"four other threads", CpuContention{0, QList<int>(4, 1)}, 4},
        {"six other threads leave two cores", CpuContention{0, QList<int>(6, 1)}, 2},
        {"every core taken, threads counted alone", CpuContention{0, eightLoneThreads}, 2},
        {"a build of eight in another session takes half", CpuContention{0, {8}}, 4},
        {"three sessions of three share out two cores each", CpuContention{0, {3, 3, 3}}, 2},
        {"eight more in our own session", CpuContention{8, {}}, 2},
        {"a light session leaves the rest", CpuContention{0, {1, 2}}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(llamaThreadsFor(8, 4, c.contention), c.threads);
    }
    EXPECT_EQ(llamaThreadsFor(2, 1, CpuContention{0, {8}}), 1) << "never more than the base";
}

TEST(CpuContention, SharesAddUpToTheMachine)
{
    EXPECT_DOUBLE_EQ(fairCoreShare(8, 4, CpuContention{0, {8}}), 4.0);
    EXPECT_DOUBLE_EQ(fairCoreShare(8, 4, CpuContention{0, {1}}), 4.0);
    EXPECT_DOUBLE_EQ(fairCoreShare(8, 4, CpuContention{4, {}}), 4.0);
    EXPECT_DOUBLE_EQ(fairCoreShare(8, 4, CpuContention{12, {}}), 2.0);
    EXPECT_DOUBLE_EQ(fairCoreShare(8, 4, CpuContention{0, {1, 10, 10}}), 7.0 / 3.0);
}

// The gauge on a machine of 8 cores for a decode of 4 threads, its sources scripted: the
// scheduler's count, a walk that counts its runs, walks held until the test runs them, a clock
// the test moves.
class GaugeTest : public testing::Test {
protected:
    CpuContentionGauge gauge{{
        .runnableThreads = [this] { return std::optional<int>(runnable); },
        .walk =
            [this] {
                ++walks;
                return std::optional<CpuContention>(walked);
            },
        .inBackground = [this](std::function<void()> walk) { queued.push_back(std::move(walk)); },
        .now = [this] { return now; },
        .sessionGrouping = true,
    }};
    int threads() { return llamaThreadsFor(8, 4, gauge.reading(8, 4)); }
    void runQueued()
    {
        for (auto &walk : std::exchange(queued, {}))
            walk();
    }

    int runnable = 1;
    CpuContention walked;
    int walks = 0;
    std::vector<std::function<void()>> queued;
    CpuContentionGauge::Clock::time_point now{};
};

// The decode's path never walks the machine's threads: while they fit the cores nothing walks at
// all; on a busy machine the walk runs off the path and serves the decodes after it.
TEST_F(GaugeTest, ADecodeNeverWaitsForTheWalkOfTheMachinesThreads)
{
    runnable = 5;  // ourselves and four others: the decode's four fit in eight cores
    EXPECT_EQ(threads(), 4);
    EXPECT_TRUE(queued.empty());

    runnable = 9;  // eight others: a build of eight in another session
    walked = CpuContention{0, {8}};
    EXPECT_EQ(threads(), 2) << "no grouped reading yet: every thread counts alone";
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(walks, 0) << "the walk runs in the background, not on the decode's path";
    EXPECT_EQ(threads(), 2);
    EXPECT_EQ(queued.size(), 1u) << "one walk at a time";
    runQueued();
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(threads(), 4) << "the session's build takes only its share";
    EXPECT_TRUE(queued.empty()) << "a reading just taken is not taken again";

    now += CpuContentionGauge::kRefresh;
    EXPECT_EQ(threads(), 4);
    EXPECT_EQ(queued.size(), 1u) << "the next decode's reading is taken meanwhile";
    now += CpuContentionGauge::kFresh;
    EXPECT_EQ(threads(), 2) << "a reading that old says nothing of the machine now";
    runQueued();
    EXPECT_EQ(threads(), 4);
}

TEST_F(GaugeTest, WithoutSessionGroupingTheCountIsTheWholeReading)
{
    CpuContentionGauge lone{{
        .runnableThreads = [] { return std::optional<int>(9); },
        .walk =
            [this] {
                ++walks;
                return std::optional<CpuContention>();
            },
        .inBackground = [this](std::function<void()> walk) { queued.push_back(std::move(walk)); },
        .now = [this] { return now; },
        .sessionGrouping = false,
    }};
    EXPECT_EQ(llamaThreadsFor(8, 4, lone.reading(8, 4)), 2);
    EXPECT_TRUE(queued.empty());
    CpuContentionGauge::Sources unreadable;
    unreadable.runnableThreads = [] { return std::optional<int>(); };
    EXPECT_FALSE(CpuContentionGauge(unreadable).reading(8, 4).has_value());
}

void *spin(void *)
{
    for (;;)
        std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A child process whose threads only spin, in a session of its own (as a build started in a
// terminal) or in ours. Constructed once the child has moved to its session and started them.
class Spinners {
public:
    Spinners(int threads, bool ownSession)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_pid = fork();
        if (m_pid == 0) {
            if (ownSession)
                setsid();
            for (int i = 1; i < threads; ++i) {
                pthread_t thread;
                pthread_create(&thread, nullptr, spin, nullptr);
            }
            const char started = 1;
            static_cast<void>(write(ready[1], &started, 1));
            spin(nullptr);
        }
        close(ready[1]);
        char started = 0;
        EXPECT_EQ(read(ready[0], &started, 1), 1);
        close(ready[0]);
    }
    ~Spinners()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = 0;
};

bool sessionGrouping()
{
    QFile file(QStringLiteral("/proc/sys/kernel/sched_autogroup_enabled"));
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

TEST(CpuContention, ProcShowsOtherProgramsRunnableThreadsByGroup)
{
    const Spinners ours(2, false);
    const Spinners theirs(3, true);
    const std::optional<CpuContention> during = readCpuContention();
    ASSERT_TRUE(during);
    EXPECT_GE(readRunnableThreads().value_or(0), 6) << "the scheduler counts the five spinners and the reader";
    if (!sessionGrouping()) {
        EXPECT_GE(during->otherGroups.size(), 5) << "every thread a group of its own";
        return;
    }
    EXPECT_GE(during->ownGroupOthers, 2);
    EXPECT_TRUE(std::any_of(during->otherGroups.begin(), during->otherGroups.end(), [](int n) { return n >= 3; }))
        << "the other session's three threads are one group";
}

}  // namespace
}  // namespace parlendo
