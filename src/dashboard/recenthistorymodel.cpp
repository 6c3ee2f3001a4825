/*
 * Shows the first rows of a source list up to a fixed limit, reading cell data from the source
 * instead of keeping copies. Each source change is replayed as insert and remove steps, with the
 * row count and the shift updated between the begin and end calls. Views may ask for data in the
 * middle of this, and the shift then leads a surviving row to its entry in the already changed
 * source.
 */
#include "dashboard/recenthistorymodel.h"

#include "dashboard/historylistmodel.h"

#include <QLocale>

#include <algorithm>

namespace parlendo {

RecentHistoryModel::RecentHistoryModel(HistoryListModel &source, QObject *parent)
    : QAbstractListModel(parent),
      m_source(source),
      m_count(std::min(source.count(), kLimit))
{
    connect(&source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onSourceInserted(first, last); });
    connect(&source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { onSourceRemoved(first, last); });
    connect(&source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // With 8 rows shown, a change of source rows 6 to 12 is passed on as 6 to 7, and
                // one wholly below them is dropped.
                const int last = std::min(bottomRight.row(), m_count - 1);
                if (topLeft.row() <= last)
                    emit dataChanged(index(topLeft.row()), index(last), roles);
            });
}

int RecentHistoryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

// The source has already changed when its rowsInserted or rowsRemoved comes; the rows shown here
// follow in steps, each step's rows naming the source's rows as they stand at that step.
void RecentHistoryModel::onSourceInserted(int first, int last)
{
    if (first >= kLimit) {
        fillUp();
        return;
    }
    const int added = last - first + 1;
    const int shownLast = std::min(last, kLimit - 1);
    const int shown = shownLast - first + 1;
    // After 3 rows went in at the top, the entry still shown in row 0 is source row 3, hence a
    // shift of 3 from row 0 on.
    m_shiftFrom = first;
    m_shift = added;
    beginInsertRows({}, first, shownLast);
    m_count += shown;
    // Inserting source rows 6 to 9 shows only two of the four, so the old row 6, now row 8, is
    // source row 10: a shift of 2 remains until the overflow is removed.
    m_shiftFrom = first + shown;
    m_shift = added - shown;
    endInsertRows();
    if (m_count > kLimit) {
        beginRemoveRows({}, kLimit, m_count - 1);
        m_count = kLimit;
        endRemoveRows();
    }
    m_shiftFrom = std::numeric_limits<int>::max();
    m_shift = 0;
    emit countChanged();
}

void RecentHistoryModel::onSourceRemoved(int first, int last)
{
    if (first < m_count) {
        const int shownLast = std::min(last, m_count - 1);
        m_shiftFrom = first;
        // After removing source rows 2 and 3, the entry still shown in row 4 is source row 2,
        // hence -2.
        m_shift = -(last - first + 1);
        beginRemoveRows({}, first, shownLast);
        m_count -= shownLast - first + 1;
        m_shiftFrom = std::numeric_limits<int>::max();
        m_shift = 0;
        endRemoveRows();
        emit countChanged();
    }
    // With 12 entries and two shown ones removed, 6 rows remain and source rows 6 and 7 move in.
    fillUp();
}

void RecentHistoryModel::fillUp()
{
    // Only appends, and relies on the shift being idle so that new rows match the source rows of
    // the same number.
    const int wanted = std::min(m_source.count(), kLimit);
    if (wanted <= m_count)
        return;
    beginInsertRows({}, m_count, wanted - 1);
    m_count = wanted;
    endInsertRows();
    emit countChanged();
}

QVariant RecentHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QModelIndex source = m_source.index(sourceRow(index.row()));
    if (role != ShortTimeRole)
        return source.data(role);
    const QDateTime when = source.data(HistoryListModel::TimestampRole).toDateTime();
    return QLocale::system().toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

QHash<int, QByteArray> RecentHistoryModel::roleNames() const
{
    // Starts from the source's roles, so delegates can use those beside the added one.
    QHash<int, QByteArray> names = m_source.roleNames();
    names.insert(ShortTimeRole, "shortTime");
    return names;
}

}  // namespace parlendo
