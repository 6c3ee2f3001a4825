#pragma once

#include "dashboard/usagecounter.h"
#include "settings/dailycounts.h"
#include "settings/historyentry.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace parlendo {

class DefaultsStore;
class Scheduler;
class UsageCountsSync;

// One counter per local calendar day: how many dictated texts were finished that day. The
// counters live in the defaults store under `key` (see settings/dailycounts.h); nothing is cached,
// every operation reads the store afresh, so changes the sync merge writes are seen at once.
// Independent of the history: deleting entries leaves the counters alone, and the other way round.
// The references must outlive the object. GUI thread only.
class UsageMetricsStore : public QObject, public UsageCounter {
    Q_OBJECT
public:
    static inline const QString key = kUsageDailyCountsKey;

    // `clock` tells the local date (its wallNow()).
    UsageMetricsStore(DefaultsStore &defaults, UsageCountsSync &sync, const Scheduler &clock,
                      QObject *parent = nullptr);

    // The day key of a date: Gregorian "yyyy-MM-dd" in ASCII digits whatever the locale, as every
    // machine sharing the counters writes it.
    static QString dayKey(const QDate &date);

    // Today's counter plus one (a count at the largest qint64 stays there), stored, then the
    // readable counts handed to the sync's push. Other days' entries, readable or not, are untouched.
    void incrementToday() override;

    // The last `days` days, today included, each mapped to its count (0 where none is stored or the
    // stored value is unreadable). days <= 0 gives an empty map.
    QMap<QDate, qint64> dailyCounts(int days) const;

    // Sum of the user-perceived characters of the entries' texts.
    static qint64 totalCharacters(const QList<HistoryEntry> &entries);

    // Clears every counter (an empty dictionary) and records the day of the clear, so that no
    // other device's count of that day or an earlier one comes back; pushes no counts, so other
    // devices keep theirs.
    void reset();

signals:
    // After any write of the counters, whoever made it.
    void countsChanged();

private:
    QDate today() const;

    DefaultsStore &m_defaults;
    UsageCountsSync &m_sync;
    const Scheduler &m_clock;
};

}  // namespace parlendo
