#include "correction/cpucontention.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace parlendo {

namespace {

bool sessionGroupingOn()
{
    QFile file(QStringLiteral("/proc/sys/kernel/sched_autogroup_enabled"));
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

// The fields after the command name of a stat line ("state ppid pgrp session ..."); the name is
// in parentheses and may hold spaces.
QList<QByteArray> statFields(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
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
        if (!entry.front().isDigit() || entry.toLatin1() == ownPid)
            continue;
        const QString dir = proc.filePath(entry);
        const int runnable = runnableThreadsOf(dir);
        if (runnable == 0)
            continue;
        const QList<QByteArray> fields = statFields(dir + QStringLiteral("/stat"));
        const QByteArray session = fields.value(3);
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

double fairCoreShare(int processors, int demand, const CpuContention &contention)
{
    const int ownGroupDemand = demand + contention.ownGroupOthers;
    QList<int> demands = contention.otherGroups;
    demands.append(ownGroupDemand);
    std::sort(demands.begin(), demands.end());
    // Water-filling: groups asking less than an equal part of what is left get what they ask.
    double left = processors;
    qsizetype groups = demands.size();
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
    if (share >= base - 1e-9)
        return base;
    return std::clamp(int(std::floor(share)), std::min(2, base), base);
}

}  // namespace parlendo
