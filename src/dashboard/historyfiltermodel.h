#pragma once

#include "settings/interfacelanguage.h"

#include <QDate>
#include <QSortFilterProxyModel>

namespace parlendo {

class HistoryListModel;
class Scheduler;

// The history page's view of the list: entries whose text contains the search text, grouped by
// local calendar day for ListView sections on the "day" role. Today's group comes first,
// yesterday's second, then every other day newest first (a future day before the older ones);
// within a day the newest entry first. Rows follow the source live, never by a reset.
//
// Today is read from the scheduler's clock when the model is made and at refreshToday(); nothing
// moves the groups at midnight by itself. GUI thread only.
class HistoryFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    HistoryFilterModel(HistoryListModel &source, const Scheduler &clock, QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    // Not trimmed: a search of one blank lists the texts that hold a blank.
    void setSearchText(const QString &text);
    int count() const { return rowCount(); }
    QDate today() const { return m_today; }

    // The header of a day's section in the interface locale (a raw value such as "zh-Hans").
    Q_INVOKABLE QString sectionTitle(const QString &day, const QString &locale) const;
    // The number of listed entries of that day.
    Q_INVOKABLE int sectionCount(const QString &day) const;
    Q_INVOKABLE void refreshToday();

    // Canonically equivalent texts match (both sides in NFC), letter case is ignored, accents are
    // not: "e" never finds "é". An empty search matches everything.
    static bool matches(const QString &text, const QString &search);

signals:
    void searchTextChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int groupRank(const QString &day) const;

    const Scheduler &m_clock;
    QString m_searchText;
    QString m_normalizedSearch;
    QDate m_today;
};

// A day's section title: the words for today and yesterday, else the abbreviated month and day in
// the locale's order, with the year when it is not this year's.
QString historyDayTitle(const QDate &day, const QDate &today, AppSupportedLocale locale);

}  // namespace parlendo
