/*
 * Counts finished texts per local day straight in the defaults store, with no copy held here. An
 * increment writes the store and then passes the counts it reads back to the sync, while a reset
 * marks the clear in both places. Signals come from the store's own change notice, so the methods
 * here emit nothing themselves.
 */
#include "usagemetricsstore.h"

#include "core/graphemes.h"
#include "core/scheduler.h"
#include "platform/defaults/defaultsstore.h"
#include "settings/usagecountssync.h"

#include <QVariantMap>

#include <limits>

namespace parlendo {

UsageMetricsStore::UsageMetricsStore(DefaultsStore &defaults, UsageCountsSync &sync, const Scheduler &clock,
                                     QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_sync(sync),
      m_clock(clock)
{
    connect(&m_defaults, &DefaultsStore::valueChanged, this, [this](const QString &changedKey) {
        if (changedKey == key)
            emit countsChanged();
    });
}

QString UsageMetricsStore::dayKey(const QDate &date)
{
    // QDate::toString with a format is locale-free in Qt 6: Gregorian, ASCII digits.
    return date.toString(u"yyyy-MM-dd");
}

QDate UsageMetricsStore::today() const { return m_clock.wallNow().toLocalTime().date(); }

void UsageMetricsStore::incrementToday()
{
    const QString todayKey = dayKey(today());
    const qint64 current = readDailyCounts(m_defaults).value(todayKey, 0);
    const qint64 raised = current < std::numeric_limits<qint64>::max() ? current + 1 : current;
    // Only today's entry is handed over; the counts are then read again so that the push carries
    // the other days too.
    writeDailyCountEntries(m_defaults, {{todayKey, raised}});
    m_sync.push(readDailyCounts(m_defaults));
}

QMap<QDate, qint64> UsageMetricsStore::dailyCounts(int days) const
{
    QMap<QDate, qint64> result;
    if (days <= 0)
        return result;
    const QMap<QString, qint64> stored = readDailyCounts(m_defaults);
    // Taken once, so a midnight during the loop cannot shift the days. With 3 days on 1 March 2025
    // the keys are 1 March, 28 February and 27 February.
    const QDate first = today();
    for (int offset = 0; offset < days; ++offset) {
        const QDate day = first.addDays(-offset);
        result.insert(day, stored.value(dayKey(day), 0));
    }
    return result;
}

qint64 UsageMetricsStore::totalCharacters(const QList<HistoryEntry> &entries)
{
    qint64 total = 0;
    for (const HistoryEntry &entry : entries)
        total += graphemeCount(entry.text);
    return total;
}

void UsageMetricsStore::reset()
{
    // Read once, so the store and the sync name the same day even around midnight.
    const QDate day = today();
    writeClearedThrough(m_defaults, day);
    m_defaults.setObject(key, QVariantMap());
    m_sync.markCleared(dayKey(day));
}

}  // namespace parlendo
