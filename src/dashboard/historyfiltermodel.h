#pragma once

#include "core/enginethread.h"
#include "settings/interfacelanguage.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QList>

#include <atomic>
#include <functional>

namespace parlendo {

class HistoryListModel;
struct HistoryRow;
class Scheduler;

// The history page's view of the list: entries whose text contains the search text, grouped by
// local calendar day for ListView sections on the "day" role. Today's group comes first,
// yesterday's second, then every other day newest first (a future day before the older ones);
// within a day the newest entry first. Rows follow the source row by row, never by a reset; the
// listed number per day is kept as rows come and go, so a section header reads it in constant
// time.
//
// A search runs on a worker thread over a copy of the source's rows: the newest search wins, an
// older one still running stops, and its result replaces the rows in one reset (searchFinished
// follows). An empty search is applied at once. Until a result comes the previous rows stay, and
// they follow the source as before.
//
// Today is read from the scheduler's clock when the model is made and at refreshToday(); nothing
// moves the groups at midnight by itself. GUI thread only.
class HistoryFilterModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Grows whenever the listed rows change: a binding on sectionCount() reads it to be re-read.
    Q_PROPERTY(int revision READ revision NOTIFY countChanged)
public:
    HistoryFilterModel(HistoryListModel &source, const Scheduler &clock, QObject *parent = nullptr);
    ~HistoryFilterModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchText() const { return m_searchText; }
    // Not trimmed: a search of one blank lists the texts that hold a blank.
    void setSearchText(const QString &text);
    int count() const { return int(m_rows.size()); }
    int revision() const { return m_revision; }
    QDate today() const { return m_today; }
    // A search is running; searchFinished() follows its result.
    bool isSearching() const { return m_searching; }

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
    void searchFinished();

private:
    // What a search hands back: the source rows it lists in their order (as keys), and their days'
    // counts.
    struct Listing {
        int today = 0;  // the Julian day the order was worked out for
        QList<int> rows;
        QHash<int, int> dayCounts;
    };
    static Listing listing(const QList<HistoryRow> &rows, int today, const QString &search,
                           const std::function<bool()> &superseded);

    int sourceRowOf(int listedKey) const;
    bool accepts(int sourceRow) const;
    // Orders source rows as the page lists them.
    bool listedBefore(int leftSourceRow, int rightSourceRow) const;
    int placeOf(int sourceRow) const;
    int findListed(int sourceRow) const;
    void startSearch();
    void finishSearch(quint64 token, quint64 revision, Listing result);
    void replaceRows(Listing result);
    void onSourceInserted(int first, int last);
    void onSourceAboutToBeRemoved(int first, int last);
    void onSourceRemoved(int first, int last);
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void changed();

    HistoryListModel &m_source;
    const Scheduler &m_clock;
    QString m_searchText;
    QString m_normalizedSearch;
    QDate m_today;
    int m_listedToday = 0;  // the day m_rows are ordered for, until a search catches up with m_today
    // The listed source rows in listed order, each counted from the oldest (the source's last row
    // is 0), so that a row added above keeps the others' keys.
    QList<int> m_rows;
    QHash<int, int> m_dayCounts;
    int m_revision = 0;
    bool m_searching = false;
    quint64 m_searchToken = 0;
    std::atomic<quint64> m_latestToken{0};
    EngineThread m_searcher;  // last: joined before the rest goes
};

// A day's section title: the words for today and yesterday, else the abbreviated month and day in
// the locale's order, with the year when it is not this year's.
QString historyDayTitle(const QDate &day, const QDate &today, AppSupportedLocale locale);

}  // namespace parlendo
