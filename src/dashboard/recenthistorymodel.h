#pragma once

#include <QAbstractListModel>

#include <limits>

namespace parlendo {

class HistoryListModel;

// The newest entries of the live history list, at most kLimit, with the time of day in the system
// locale's short format. Follows the list row by row, looking only at its first kLimit rows: a new
// entry pushes the oldest shown one out, a deleted one lets the next one in. GUI thread only.
class RecentHistoryModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    static constexpr int kLimit = 8;
    enum Role { ShortTimeRole = Qt::UserRole + 100 };

    explicit RecentHistoryModel(HistoryListModel &source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return m_count; }

signals:
    void countChanged();

private:
    void onSourceInserted(int first, int last);
    void onSourceRemoved(int first, int last);
    void fillUp();
    int sourceRow(int row) const { return row >= m_shiftFrom ? row + m_shift : row; }

    HistoryListModel &m_source;
    int m_count = 0;
    // While a change of the source is being told row by row, the rows from m_shiftFrom on still
    // name the source's rows as they were before it: m_shift away.
    int m_shiftFrom = std::numeric_limits<int>::max();
    int m_shift = 0;
};

}  // namespace parlendo
