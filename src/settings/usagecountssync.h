#pragma once

#include <QMap>
#include <QString>

namespace parlendo {

// What the settings object and the usage counters need of the counters' cloud synchronisation:
// handing over the local daily counts (day text → count). The receiver decides whether to store
// them. GUI thread; reports nothing.
class UsageCountsSync {
public:
    virtual ~UsageCountsSync() = default;
    // After a count: the local counts replace this device's shared value.
    virtual void push(const QMap<QString, qint64> &dailyCounts) = 0;
    // When sync is switched on. A receiver that can see other devices' values first takes theirs
    // in, so that a new machine's counts do not replace the days the others already share.
    virtual void pushOnSwitchingOn(const QMap<QString, qint64> &dailyCounts) { push(dailyCounts); }
    // The local counters were cleared on the day `dayKey`: no other device's count of that day or
    // an earlier one is to come back.
    virtual void markCleared(const QString &dayKey) { (void)dayKey; }
};

// Stands in where no synchronisation is wanted (tests of other parts).
class NoUsageCountsSync final : public UsageCountsSync {
public:
    void push(const QMap<QString, qint64> &) override {}
};

}  // namespace parlendo
