#pragma once

#include <QMap>
#include <QString>

namespace parlendo {

class DefaultsStore;

// The daily usage counters as the defaults store keeps them: one dictionary under
// kUsageDailyCountsKey, day key ("yyyy-MM-dd") → count. Every reader and writer of the counters
// (the usage store, the settings object when sync is switched on, the sync merge) goes through
// these two functions, so one unreadable value never costs the other days. GUI thread only.
inline const QString kUsageDailyCountsKey = QStringLiteral("usage_metrics_daily_counts");
// Where a stored object that is not a dictionary is kept before a new dictionary replaces it.
inline const QString kUsageDailyCountsUnreadableKey = QStringLiteral("usage_metrics_daily_counts.unreadable");

// The integer entries of the stored dictionary. Entries of another kind are left out and logged
// once per day key for the process; a stored object that is not a dictionary reads as empty.
QMap<QString, qint64> readDailyCounts(const DefaultsStore &defaults);

// Sets the given entries in the stored dictionary and leaves every other entry, readable or not,
// as it was. A stored object that is not a dictionary is first kept under
// kUsageDailyCountsUnreadableKey (once; a value already kept there is not overwritten).
void writeDailyCountEntries(DefaultsStore &defaults, const QMap<QString, qint64> &entries);

}  // namespace parlendo
