#pragma once

#include <QDate>
#include <QMap>
#include <QString>

#include <optional>

namespace parlendo {

class DefaultsStore;

// The daily usage counters as the defaults store keeps them: one dictionary under
// kUsageDailyCountsKey, day key ("yyyy-MM-dd") → count. Every reader and writer of the counters
// (the usage store, the settings object when sync is switched on, the sync merge) goes through
// these two functions, so one unreadable value never costs the other days. GUI thread only.
inline const QString kUsageDailyCountsKey = QStringLiteral("usage_metrics_daily_counts");
// Where a stored object that is not a dictionary is kept before a new dictionary replaces it.
inline const QString kUsageDailyCountsUnreadableKey = QStringLiteral("usage_metrics_daily_counts.unreadable");

// The day of the last clear of the counters (its day key, text). Days up to and including it are
// never taken from other devices again, so a clear holds whatever they still hold.
inline const QString kUsageClearedThroughKey = QStringLiteral("usage_metrics_cleared_through");
// The largest count of one day another device's value may hold: a dictation every tenth of a
// second all day long stays below it.
inline constexpr qint64 kMaxDailyCount = 1'000'000;

// The day a day key names: exactly "yyyy-MM-dd" in ASCII digits, a real Gregorian date.
std::optional<QDate> dayOfKey(const QString &key);
// Whether an entry is one every device can read: a day key and a count from 0 to kMaxDailyCount.
bool isShareableCount(const QString &key, qint64 count);

// The day of the last clear; nothing when there was none or the stored value is no day key.
std::optional<QDate> readClearedThrough(const DefaultsStore &defaults);
// Records a clear made on `day` (an earlier day than the one recorded changes nothing).
void writeClearedThrough(DefaultsStore &defaults, const QDate &day);

// The integer entries of the stored dictionary. Entries of another kind are left out and logged
// once per day key for the process; a stored object that is not a dictionary reads as empty.
QMap<QString, qint64> readDailyCounts(const DefaultsStore &defaults);

// Sets the given entries in the stored dictionary and leaves every other entry, readable or not,
// as it was. A stored object that is not a dictionary is first kept under
// kUsageDailyCountsUnreadableKey (once; a value already kept there is not overwritten).
void writeDailyCountEntries(DefaultsStore &defaults, const QMap<QString, qint64> &entries);

}  // namespace parlendo
