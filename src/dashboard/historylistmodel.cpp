/*
 * Mirrors the history store in memory as rows sorted newest first, and serves each role from them.
 * After the first load, the store's signals drive every change of the rows; deleteEntry() only
 * asks the store and leaves the row to the signal that follows. Each later change updates rows,
 * day counts and revision before its end call, so a slot connected to the model's row signals sees
 * them agree. The copied mark is separate state, set by a copy and ended by a timer.
 */
#include "historylistmodel.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "platform/clipboard/clipboard.h"
#include "settings/historystore.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace parlendo {

namespace {

QDateTime timeOf(const HistoryRow &row) { return QDateTime::fromMSecsSinceEpoch(row.msecs); }

}  // namespace

HistoryListModel::HistoryListModel(HistoryStore &store, Clipboard &clipboard, Scheduler &scheduler, QObject *parent)
    : QAbstractListModel(parent),
      m_store(store),
      m_clipboard(clipboard),
      m_scheduler(scheduler)
{
    connect(&m_store, &HistoryStore::inserted, this, &HistoryListModel::insertEntries);
    connect(&m_store, &HistoryStore::removed, this, &HistoryListModel::removeEntry);
    connect(&m_store, &HistoryStore::cleared, this, &HistoryListModel::clearRows);
    load();
}

// The remembered range is half open and starts empty, so the first call always works out a day.
// Both bounds come from startOfDay(), because a local day with a clock change does not last 24
// hours.
int HistoryListModel::LocalDays::dayOf(qint64 msecs)
{
    if (msecs < m_start || msecs >= m_end) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(msecs).date();
        m_start = date.startOfDay().toMSecsSinceEpoch();
        m_end = date.addDays(1).startOfDay().toMSecsSinceEpoch();
        m_day = int(date.toJulianDay());
    }
    return m_day;
}

HistoryRow HistoryListModel::rowFor(const HistoryEntry &entry, LocalDays &days)
{
    const qint64 msecs = entry.timestamp.toMSecsSinceEpoch();
    return HistoryRow{entry.id, entry.text, msecs, days.dayOf(msecs)};
}

int HistoryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryRow &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TextRole:
        return row.text;
    case TimestampRole:
        return timeOf(row);
    case DayRole:
        return QDate::fromJulianDay(row.day).toString(u"yyyy-MM-dd");
    case TimeTextRole:
        return historyRowTime(timeOf(row).time(), QLocale::system());
    case CharacterCountRole:
        return qint64(graphemeCount(row.text));
    case CopiedRole:
        return !m_copiedId.isEmpty() && row.id.toString(QUuid::WithoutBraces) == m_copiedId;
    case SearchableTextRole:
        return row.text.normalized(QString::NormalizationForm_C);
    }
    return {};
}

// SearchableTextRole has no name here, so QML can't reach it by name; C++ callers can still pass
// the role to data().
QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{IdRole, "entryId"},   {TextRole, "text"},         {TimestampRole, "timestamp"},
            {DayRole, "day"},      {TimeTextRole, "timeText"}, {CharacterCountRole, "characterCount"},
            {CopiedRole, "copied"}};
}

QList<HistoryEntry> HistoryListModel::entries() const
{
    QList<HistoryEntry> list;
    list.reserve(m_rows.size());
    for (const HistoryRow &row : m_rows)
        list.append(HistoryEntry{row.id, row.text, timeOf(row)});
    return list;
}

// Needs the days in falling order. For days 12, 11, 11, 9 and `julianDay` 10 the result is 3.
int HistoryListModel::firstRowOnOrBefore(const QList<HistoryRow> &rows, int julianDay)
{
    const auto found = std::partition_point(rows.cbegin(), rows.cend(),
                                            [julianDay](const HistoryRow &row) { return row.day > julianDay; });
    return int(found - rows.cbegin());
}

// A linear scan, since rows are sorted by time and not by id. The text is parsed first, so ids
// with and without braces find the same row.
int HistoryListModel::rowOf(const QString &id) const
{
    const QUuid uuid(id);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == uuid)
            return i;
    }
    return -1;
}

qint64 HistoryListModel::totalCharacters() const
{
    if (!m_totalCharacters) {
        qint64 total = 0;
        for (const HistoryRow &row : m_rows)
            total += graphemeCount(row.text);
        m_totalCharacters = total;
    }
    return *m_totalCharacters;
}

// Adds rows with a `delta` of 1 and takes them away with -1. It reads the rows from m_rows, so it
// runs after an insertion but before a removal.
void HistoryListModel::countRows(int first, int last, int delta)
{
    for (int i = first; i <= last; ++i) {
        // Until totalCharacters() is first asked there is no total to maintain, which spares the
        // load from counting every text.
        if (m_totalCharacters)
            *m_totalCharacters += delta * graphemeCount(m_rows.at(i).text);
        int &n = m_dayCounts[m_rows.at(i).day];
        n += delta;
        if (n == 0)
            m_dayCounts.remove(m_rows.at(i).day);
    }
}

void HistoryListModel::load()
{
    const Result<QList<HistoryEntry>> stored = m_store.entries();
    // On failure the model stays empty, but the connections made before still bring in later
    // entries.
    if (!stored) {
        printLine(QStringLiteral("[ParlendoAi][History] list not loaded: ") + stored.error().logText());
        return;
    }
    m_rows.reserve(stored.value().size());
    LocalDays days;
    // Rows are taken in the order the store returns them. That order has to be newest first, or
    // the binary searches over m_rows fail.
    for (const HistoryEntry &entry : stored.value())
        m_rows.append(rowFor(entry, days));
    countRows(0, count() - 1, 1);
    ++m_revision;
}

void HistoryListModel::insertEntries(const QList<HistoryEntry> &entries)
{
    QList<HistoryRow> added;
    added.reserve(entries.size());
    for (const HistoryEntry &entry : entries)
        added.append(rowFor(entry, m_insertedDays));
    // The stable sort keeps entries with equal times in the order they were given.
    std::stable_sort(added.begin(), added.end(),
                     [](const HistoryRow &a, const HistoryRow &b) { return a.msecs > b.msecs; });
    // Runs of new rows that land between the same two old rows; placed from the bottom up, so that
    // each run's place among the old rows is still its place in the list.
    struct Run {
        int at;
        qsizetype from, size;
    };
    QList<Run> runs;
    auto place = m_rows.cbegin();
    for (qsizetype i = 0; i < added.size(); ++i) {
        const qint64 msecs = added.at(i).msecs;
        // Each search starts at the previous place because the new rows are sorted as well. A new
        // row goes above old ones with the same time.
        place =
            std::partition_point(place, m_rows.cend(), [msecs](const HistoryRow &row) { return row.msecs > msecs; });
        const int at = int(place - m_rows.cbegin());
        if (!runs.isEmpty() && runs.last().at == at)
            ++runs.last().size;
        else
            runs.append(Run{at, i, 1});
    }
    // With old times 50, 30, 10 and new times 60, 40, 35, 5, the places are 0, 1, 1, 3, which
    // makes three runs. Inserting at 3, then 1, then 0 leaves each remaining place valid; from the
    // top down, each would need shifting by the rows already added.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        beginInsertRows({}, run->at, int(run->at + run->size - 1));
        m_rows.insert(run->at, run->size, HistoryRow{});
        std::copy_n(added.cbegin() + run->from, run->size, m_rows.begin() + run->at);
        countRows(run->at, int(run->at + run->size - 1), 1);
        // Raised before endInsertRows(), so slots on rowsInserted already see the new revision.
        ++m_revision;
        endInsertRows();
    }
    if (!added.isEmpty())
        emit countChanged();
}

void HistoryListModel::removeEntry(const QUuid &id)
{
    const int row = rowOf(id.toString());
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    // Must come before the removal, while the row's text and day can still be read.
    countRows(row, row, -1);
    m_rows.remove(row);
    ++m_revision;
    endRemoveRows();
    emit countChanged();
}

void HistoryListModel::clearRows()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows({}, 0, count() - 1);
    m_rows.clear();
    m_dayCounts.clear();
    // An empty list has a known total, so this is 0 and not unset, and later insertions add to it.
    m_totalCharacters = 0;
    ++m_revision;
    endRemoveRows();
    emit countChanged();
}

void HistoryListModel::copyEntry(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_clipboard.setText(m_rows.at(row).text);
    // Taken from the row and not from `id`, because CopiedRole compares text without braces and
    // the caller may have passed another form.
    const QString copied = m_rows.at(row).id.toString(QUuid::WithoutBraces);
    setCopiedId(copied);
    // Each copy ends only its own mark: a later copy of another entry keeps its full 1.5 s, and
    // copying the same entry again does not prolong the first one's.
    m_scheduler.postAfter(kCopiedFeedback, m_guard.guarded([this, copied] {
        if (m_copiedId == copied)
            setCopiedId({});
    }));
}

// An id that is already marked changes nothing. Copying A at 0 s and again at 1 s therefore ends
// the mark at 1.5 s, and the second timer finds nothing to clear.
void HistoryListModel::setCopiedId(const QString &id)
{
    if (m_copiedId == id)
        return;
    const int oldRow = m_copiedId.isEmpty() ? -1 : rowOf(m_copiedId);
    // Set before the signals, since data() compares each row with it. An old id whose row was
    // deleted gives -1 and is skipped.
    m_copiedId = id;
    for (int row : {oldRow, id.isEmpty() ? -1 : rowOf(id)}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {CopiedRole});
    }
    emit copiedIdChanged();
}

void HistoryListModel::deleteEntry(const QString &id)
{
    // After a failed removal the row simply stays listed.
    const Result<void> removed = m_store.remove(QUuid(id));
    if (!removed)
        printLine(QStringLiteral("[ParlendoAi][History] delete failed: ") + removed.error().logText());
}

QString historyRowTime(const QTime &time, const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("ss"))) {
        // "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes "h:mm:ss AP". A format that has seconds
        // already, or no "mm", is used as it is.
        const qsizetype minutes = format.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(time, format);
}

}  // namespace parlendo
