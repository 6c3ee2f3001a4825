/*
 * Keeps per-day counts and the day of the last clear in the defaults store, and copes with stored
 * values of the wrong kind. Reading skips entries that are not integers, while writing merges into
 * the raw dictionary, so a skipped entry survives the next write. The clear day only moves
 * forward.
 */
#include "dailycounts.h"

#include "core/log.h"
#include "platform/defaults/defaultsstore.h"

#include <QSet>
#include <QVariantMap>

namespace parlendo {

namespace {

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][Usage] ") + line); }

void logUnreadableOnce(const QString &dayKey, const QVariant &value)
{
    // Lives as long as the process and has no lock, so calls must stay on one thread.
    static QSet<QString> logged;
    if (logged.contains(dayKey))
        return;
    logged.insert(dayKey);
    log(QStringLiteral("count of %1 is not an integer (%2); left as it is")
            .arg(dayKey, QString::fromLatin1(value.metaType().name())));
}

}  // namespace

std::optional<QDate> dayOfKey(const QString &key)
{
    // Locale-free in Qt 6 with an explicit format: Gregorian, ASCII digits.
    const QDate day = QDate::fromString(key, u"yyyy-MM-dd");
    // Formatting the parsed date again and comparing rejects any spelling the parser tolerates but
    // which is not the canonical key, so one day cannot have two keys.
    if (!day.isValid() || day.toString(u"yyyy-MM-dd") != key)
        return std::nullopt;
    return day;
}

bool isShareableCount(const QString &key, qint64 count)
{
    // Both bounds are inclusive: 0 and 1'000'000 pass, -1 and 1'000'001 do not.
    return count >= 0 && count <= kMaxDailyCount && dayOfKey(key).has_value();
}

std::optional<QDate> readClearedThrough(const DefaultsStore &defaults)
{
    const std::optional<QString> stored = defaults.string(kUsageClearedThroughKey);
    return stored ? dayOfKey(*stored) : std::nullopt;
}

void writeClearedThrough(DefaultsStore &defaults, const QDate &day)
{
    const std::optional<QDate> recorded = readClearedThrough(defaults);
    // With the 10th recorded, a clear on the 9th changes nothing and one on the 11th replaces it.
    // An unreadable record counts as none and is overwritten.
    if (!recorded || *recorded < day)
        defaults.setString(kUsageClearedThroughKey, day.toString(u"yyyy-MM-dd"));
}

QMap<QString, qint64> readDailyCounts(const DefaultsStore &defaults)
{
    const std::optional<QVariantMap> stored = defaults.dictionary(kUsageDailyCountsKey);
    QMap<QString, qint64> counts;
    if (!stored)
        return counts;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (DefaultsStore::isInteger(it.value()))
            counts.insert(it.key(), it.value().toLongLong());
        else
            logUnreadableOnce(it.key(), it.value());
    }
    return counts;
}

void writeDailyCountEntries(DefaultsStore &defaults, const QMap<QString, qint64> &entries)
{
    // Taken raw rather than through readDailyCounts(), which drops non-integer entries; writing
    // its result back would delete them.
    const QVariant stored = defaults.object(kUsageDailyCountsKey);
    QVariantMap dictionary;
    if (stored.typeId() == QMetaType::QVariantMap) {
        dictionary = stored.toMap();
    } else if (stored.isValid() && !defaults.contains(kUsageDailyCountsUnreadableKey)) {
        // Must happen before the new dictionary is stored below, which replaces the old object.
        defaults.setObject(kUsageDailyCountsUnreadableKey, stored);
        log(QStringLiteral("stored counts were no dictionary (%1); kept under %2")
                .arg(QString::fromLatin1(stored.metaType().name()), kUsageDailyCountsUnreadableKey));
    }
    // Replaces rather than adds: a stored 3 and an entry of 5 leave 5.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        dictionary.insert(it.key(), it.value());
    defaults.setObject(kUsageDailyCountsKey, dictionary);
}

}  // namespace parlendo
