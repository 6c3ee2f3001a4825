#pragma once

#include <QMap>
#include <QString>

namespace parlendo {

// What the settings object needs of the usage counters' cloud synchronisation: handing over the
// local daily counts (day text → count) when sync is switched on. The receiver decides whether to
// store them. GUI thread; reports nothing.
class UsageCountsSync {
public:
    virtual ~UsageCountsSync() = default;
    virtual void push(const QMap<QString, qint64> &dailyCounts) = 0;
};

// Stands in until the synchronisation exists.
class NoUsageCountsSync final : public UsageCountsSync {
public:
    void push(const QMap<QString, qint64> &) override {}
};

}  // namespace parlendo
