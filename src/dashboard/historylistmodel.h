#pragma once

#include "core/lifetimeguard.h"
#include "settings/historyentry.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QList>

#include <chrono>
#include <optional>

namespace parlendo {

class Clipboard;
class HistoryStore;
class Scheduler;

// One listed entry: what the list keeps of it in memory. `day` is the local calendar day of
// `msecs` as a Julian day number.
struct HistoryRow {
    QUuid id;
    QString text;
    qint64 msecs = 0;
    int day = 0;
};

// Every entry of the history store, newest first (by timestamp), kept live: the store is read
// once, then each insertion, deletion and clear the store reports is applied row by row (a reset
// would scroll a list back to the top), without reading the store again. What a row shows besides
// its text and time (character count, search form, time of day) is worked out when asked, so
// loading costs what reading the store costs. The history page and the dashboard read it through
// their own proxies. The entry copied last is marked for 1.5 s, timed on the scheduler.
// References must outlive the model. GUI thread only.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString copiedId READ copiedId NOTIFY copiedIdChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,  // "entryId": the entry's id as text
        TextRole,                   // "text"
        TimestampRole,              // "timestamp": QDateTime
        DayRole,                    // "day": the local calendar day, "yyyy-MM-dd"
        TimeTextRole,               // "timeText": the time of day in the system locale, with seconds
        CharacterCountRole,         // "characterCount": user-perceived characters
        CopiedRole,                 // "copied": copied within the last 1.5 s
        SearchableTextRole,         // the text in NFC, for the search
    };
    static constexpr std::chrono::milliseconds kCopiedFeedback{1500};

    HistoryListModel(HistoryStore &store, Clipboard &clipboard, Scheduler &scheduler, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    QString copiedId() const { return m_copiedId; }
    // The entries as shown now, newest first.
    QList<HistoryEntry> entries() const;
    // The rows as shown now. The list is implicitly shared: a copy handed to another thread stays
    // as it was while this model changes its own.
    const QList<HistoryRow> &rows() const { return m_rows; }
    // Counts every change of the rows, so that work on a copy of rows() can tell it is stale.
    quint64 revision() const { return m_revision; }
    // The number of rows of a local day, and the first row whose day is `day` or earlier.
    int dayCount(const QDate &day) const { return m_dayCounts.value(int(day.toJulianDay())); }
    // The number of rows per local day (Julian day number), days without rows left out.
    const QHash<int, int> &dayCounts() const { return m_dayCounts; }
    // The first of `rows` (newest first) whose day is `julianDay` or earlier; the size if none is.
    static int firstRowOnOrBefore(const QList<HistoryRow> &rows, int julianDay);
    // The user-perceived characters of every row: counted the first time it is asked, then kept
    // up to date as rows come and go.
    qint64 totalCharacters() const;

    // Puts the entry's text on the clipboard and marks it copied until 1.5 s after this copy,
    // unless another copy took the mark meanwhile.
    Q_INVOKABLE void copyEntry(const QString &id);
    Q_INVOKABLE void deleteEntry(const QString &id);

signals:
    void countChanged();
    void copiedIdChanged();

private:
    // The local day of a time, remembering the last day's bounds: rows come in time order, so a
    // whole load asks the time zone once per day rather than once per row.
    class LocalDays {
    public:
        int dayOf(qint64 msecs);

    private:
        qint64 m_start = 0, m_end = 0;
        int m_day = 0;
    };

    void load();
    void insertEntries(const QList<HistoryEntry> &entries);
    void removeEntry(const QUuid &id);
    void clearRows();
    static HistoryRow rowFor(const HistoryEntry &entry, LocalDays &days);
    void countRows(int first, int last, int delta);
    int rowOf(const QString &id) const;
    void setCopiedId(const QString &id);

    HistoryStore &m_store;
    Clipboard &m_clipboard;
    Scheduler &m_scheduler;
    QList<HistoryRow> m_rows;
    QHash<int, int> m_dayCounts;
    // The days of inserted rows, apart from the load's: new dictations all fall on today, so they
    // ask the time zone once a day.
    LocalDays m_insertedDays;
    quint64 m_revision = 0;
    mutable std::optional<qint64> m_totalCharacters;
    QString m_copiedId;
    LifetimeGuard m_guard;
};

// The time of day as the system locale writes a short time, with seconds after the minutes.
QString historyRowTime(const QTime &time, const QLocale &locale);

}  // namespace parlendo
