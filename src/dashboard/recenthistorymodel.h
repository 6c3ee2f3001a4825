#pragma once

#include <QSortFilterProxyModel>

namespace parlendo {

class HistoryListModel;

// The newest entries of the live history list, at most kLimit, with the time of day in the system
// locale's short format. Follows the list
// row by row: a new entry pushes the oldest shown one out. GUI thread only.
class RecentHistoryModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    static constexpr int kLimit = 8;
    enum Role { ShortTimeRole = Qt::UserRole + 100 };

    explicit RecentHistoryModel(HistoryListModel &source, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

}  // namespace parlendo
