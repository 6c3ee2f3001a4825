/*
 * Estimates how many cores a decode can get and turns that into a thread count. The gauge starts
 * from the small count in /proc/loadavg and, when that does not settle the matter, uses the result
 * of an earlier background walk over /proc. Its reading goes to llamaThreadsFor, which works out
 * the fair share of the cores and makes whole threads of it. The latest walk and its times are
 * shared between threads and touched only under the mutex in Walks.
 */
#include "correction/cpucontention.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace parlendo {

bool sessionGroupingOn()
{
    QFile file(QStringLiteral("/proc/sys/kernel/sched_autogroup_enabled"));
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

namespace {

// The fields after the command name of a stat line ("state ppid pgrp session ..."); the name is
// in parentheses and may hold spaces.
QList<QByteArray> statFields(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The command name may itself hold a closing parenthesis and a space, so the last match is the
    // one that ends it. Splitting after it puts the state at index 0 and the session at index 3.
    const qsizetype afterName = line.lastIndexOf(") ");
    return afterName < 0 ? QList<QByteArray>() : line.mid(afterName + 2).split(' ');
}

int runnableThreadsOf(const QString &processDir)
{
    int runnable = 0;
    const QDir tasks(processDir + QStringLiteral("/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QList<QByteArray> fields = statFields(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!fields.isEmpty() && fields.first() == "R")
            ++runnable;
    }
    return runnable;
}

}  // namespace

std::optional<CpuContention> readCpuContention()
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists(QStringLiteral("self")))
        return std::nullopt;
    const bool bySession = sessionGroupingOn();
    const QByteArray ownPid = QByteArray::number(getpid());
    const QByteArray ownSession = QByteArray::number(getsid(0));
    CpuContention contention;
    QHash<QByteArray, int> sessions;
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Skips entries that are not processes, and this process itself: fairCoreShare adds its
        // threads as the demand.
        if (!entry.front().isDigit() || entry.toLatin1() == ownPid)
            continue;
        const QString dir = proc.filePath(entry);
        const int runnable = runnableThreadsOf(dir);
        if (runnable == 0)
            continue;
        const QList<QByteArray> fields = statFields(dir + QStringLiteral("/stat"));
        const QByteArray session = fields.value(3);
        // Without session grouping each thread is a group of one, so a process with 3 runnable
        // threads appends 1, 1, 1; with it they add 3 to the total of their session.
        if (!bySession)
            contention.otherGroups.append(QList<int>(runnable, 1));
        else if (session == ownSession)
            contention.ownGroupOthers += runnable;
        else
            sessions[session] += runnable;
    }
    for (const int runnable : std::as_const(sessions))
        contention.otherGroups.append(runnable);
    return contention;
}

std::optional<int> readRunnableThreads()
{
    // "0.52 0.58 0.59 3/1024 12345": the fourth field is runnable/all threads.
    char text[128];
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = QByteArray(text, length).split(' ');
    bool ok = false;
    const int runnable = fields.value(3).split('/').constFirst().toInt(&ok);
    return ok && runnable > 0 ? std::optional<int>(runnable) : std::nullopt;
}

struct CpuContentionGauge::Walks {
    std::mutex mutex;
    std::optional<CpuContention> latest;
    Clock::time_point latestAt;
    Clock::time_point startedAt;
    bool running = false;
};

CpuContentionGauge &CpuContentionGauge::machine()
{
    static CpuContentionGauge gauge([] {
        Sources sources;
        sources.inBackground = [](std::function<void()> walk) {
            QThreadPool::globalInstance()->start(std::move(walk));
        };
        return sources;
    }());
    return gauge;
}

CpuContentionGauge::CpuContentionGauge(Sources sources)
    : m_sources(std::move(sources)),
      m_walks(std::make_shared<Walks>())
{}

std::optional<CpuContention> CpuContentionGauge::reading(int processors, int demand)
{
    const std::optional<int> runnable = m_sources.runnableThreads();
    if (!runnable)
        return std::nullopt;
    const int others = *runnable - 1;
    const CpuContention alone{0, QList<int>(others, 1)};
    if (others + demand <= processors || !m_sources.sessionGrouping)
        return alone;
    const Clock::time_point now = m_sources.now();
    std::optional<CpuContention> fresh;
    bool walkAgain = false;
    {
        std::lock_guard lock(m_walks->mutex);
        if (m_walks->latest && now - m_walks->latestAt < kFresh)
            fresh = m_walks->latest;
        // One walk runs at a time. Without a reading the next starts at once; otherwise kRefresh
        // counts from the start of the last walk, and the older reading can serve while its
        // replacement is made.
        walkAgain = !m_walks->running && (!m_walks->latest || now - m_walks->startedAt >= kRefresh);
        if (walkAgain) {
            m_walks->running = true;
            m_walks->startedAt = now;
        }
    }
    if (walkAgain) {
        // Handed over after the lock is released, so a source that runs the walk at once does not
        // lock the mutex twice. The job holds copies of the functions and a share of Walks, so it
        // does not need the gauge to stay alive.
        m_sources.inBackground([walks = m_walks, walk = m_sources.walk, clock = m_sources.now] {
            std::optional<CpuContention> reading = walk();
            std::lock_guard lock(walks->mutex);
            walks->latest = std::move(reading);
            walks->latestAt = clock();
            walks->running = false;
        });
    }
    return fresh ? fresh : alone;
}

double fairCoreShare(int processors, int demand, const CpuContention &contention)
{
    const int ownGroupDemand = demand + contention.ownGroupOthers;
    QList<int> demands = contention.otherGroups;
    demands.append(ownGroupDemand);
    std::sort(demands.begin(), demands.end());
    // Water-filling: groups asking less than an equal part of what is left get what they ask.
    double left = processors;
    qsizetype groups = demands.size();
    // With 8 cores, a demand of 8 and other groups of 2 and 12, the sorted demands are 2, 8, 12.
    // The 2 is below 8/3 and is met, leaving 6 for two groups; 8 is above 6/2, so the level is 3.
    // When every group is met the level stays infinite and the own group gets all it asked.
    double level = std::numeric_limits<double>::infinity();
    for (const int asked : std::as_const(demands)) {
        if (asked > left / double(groups)) {
            level = left / double(groups);
            break;
        }
        left -= asked;
        --groups;
    }
    const double ownGroupShare = std::min(double(ownGroupDemand), level);
    return ownGroupShare * demand / ownGroupDemand;
}

int llamaThreadsFor(int processors, int base, const std::optional<CpuContention> &contention)
{
    if (!contention)
        return base;
    const double share = fairCoreShare(processors, base, *contention);
    // The margin keeps a share that rounding left just under base from costing a thread.
    if (share >= base - 1e-9)
        return base;
    // With base 8, a share of 3.7 gives 3 threads and 0.8 gives 2. The lower bound is capped by
    // base because std::clamp needs its bounds in order, which matters for base 1.
    return std::clamp(int(std::floor(share)), std::min(2, base), base);
}

}  // namespace parlendo
