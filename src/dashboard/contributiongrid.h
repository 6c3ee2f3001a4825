#pragma once

#include "settings/interfacelanguage.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

namespace parlendo {

// The year-long heat map's geometry, as pure functions of today and the counts.

// A month's name over the week column it starts at.
struct MonthLabel {
    int offset = 0;
    QString label;
    bool operator==(const MonthLabel &) const = default;
};

// How strongly a day's square is tinted by its count.
enum class ContributionFill { empty, low, medium, high, full };

// The week columns that cover the last `daysToDisplay` days up to today: each a Sunday-to-Saturday
// run of seven dates, whatever the locale's first day of the week. The first column starts on the
// Sunday on or before the first covered day; the last is filled up with the days after today.
QList<QList<QDate>> contributionWeeks(const QDate &today, int daysToDisplay);

// A label over the first non-empty column and over each column whose Sunday starts a month other
// than the last labelled one, at least three columns after the previous label.
QList<MonthLabel> contributionMonthLabels(const QList<QList<QDate>> &weeks, AppSupportedLocale locale);

// The gap between columns in a card `width` wide (inside its padding): what the weekday column
// (28), its gap (6) and the squares (10 each) leave, shared among the gaps; 3 below two columns.
// Not limited: a narrow card gives a negative gap and the columns overlap.
qreal contributionColumnSpacing(int columns, qreal width);

// 0 empty; 1-2 (and below 0) low; 3-6 medium; 7-14 high; 15 and more full.
ContributionFill contributionFill(qint64 count);
// The green's opacity for a fill (the empty fill is the primary colour at 0.05 instead).
qreal contributionFillOpacity(ContributionFill fill);

// The heat map's squares for QML: one row per date, column by column (row = column × 7 + weekday,
// Sunday 0), with its count and fill and whether it is today or after today. The columns and
// counts are loaded once (load); only the day that counts as today moves on (setToday), so a grid
// left open over midnight outlines the new day and keeps its counts. GUI thread only.
class ContributionGridModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int columnCount READ columnCount NOTIFY loaded)
public:
    static constexpr int kDaysToDisplay = 365;
    enum Role { DateRole = Qt::UserRole + 1, CountRole, FillRole, FillOpacityRole, IsTodayRole, IsFutureRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int columnCount() const { return int(m_weeks.size()); }
    const QList<QList<QDate>> &weeks() const { return m_weeks; }
    QDate today() const { return m_today; }

    // The counts by day, and the columns up to today.
    void load(const QDate &today, const QMap<QDate, qint64> &counts);
    void setToday(const QDate &today);

    // [{offset, label}] in the interface locale (a raw value such as "en").
    Q_INVOKABLE QVariantList monthLabels(const QString &locale) const;
    Q_INVOKABLE qreal columnSpacing(qreal width) const { return contributionColumnSpacing(columnCount(), width); }

signals:
    void loaded();

private:
    QDate dateAt(int row) const { return m_weeks.at(row / 7).at(row % 7); }

    QList<QList<QDate>> m_weeks;
    QMap<QDate, qint64> m_counts;
    QDate m_today;
};

}  // namespace parlendo
