#include "dashboard/recenthistorymodel.h"

#include "dashboard/historylistmodel.h"

#include <QLocale>

namespace parlendo {

RecentHistoryModel::RecentHistoryModel(HistoryListModel &source, QObject *parent) : QSortFilterProxyModel(parent)
{
    setSourceModel(&source);
    // Which rows pass depends on their place, which an insertion or removal above them moves.
    const auto refilter = [this] { invalidateRowsFilter(); };
    connect(&source, &QAbstractItemModel::rowsInserted, this, refilter);
    connect(&source, &QAbstractItemModel::rowsRemoved, this, refilter);
    connect(&source, &QAbstractItemModel::rowsMoved, this, refilter);
    connect(this, &QAbstractItemModel::rowsInserted, this, &RecentHistoryModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RecentHistoryModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RecentHistoryModel::countChanged);
}

bool RecentHistoryModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const { return sourceRow < kLimit; }

QVariant RecentHistoryModel::data(const QModelIndex &index, int role) const
{
    if (role != ShortTimeRole)
        return QSortFilterProxyModel::data(index, role);
    const QDateTime when = QSortFilterProxyModel::data(index, HistoryListModel::TimestampRole).toDateTime();
    return QLocale::system().toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

QHash<int, QByteArray> RecentHistoryModel::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(ShortTimeRole, "shortTime");
    return names;
}

}  // namespace parlendo
