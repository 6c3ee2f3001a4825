/*
 * Lays out a span of days as Sunday-first week columns and serves them to QML as a flat list. load
 * stores the counts and builds the columns inside a model reset; before it runs there are no rows.
 * data turns a row back into its date, looks up the count and derives fill, opacity and the today
 * and future flags on each request. Nothing derived is cached, so setToday only has to store the
 * new day and announce the two roles that depend on it.
 */
#include "dashboard/contributiongrid.h"

#include "settings/localization.h"

#include <QVariantMap>

#include <cmath>

namespace parlendo {

namespace {

constexpr qreal kWeekdayColumn = 28;
constexpr qreal kWeekdayGap = 6;
constexpr qreal kSquare = 10;
constexpr qreal kNarrowSpacing = 3;
constexpr int kMinLabelDistance = 3;

// Days back from a date to the Sunday on or before it (QDate counts Monday as 1, Sunday as 7).
int daysSinceSunday(const QDate &date) { return date.dayOfWeek() % 7; }

}  // namespace

QList<QList<QDate>> contributionWeeks(const QDate &today, int daysToDisplay)
{
    // Today is one of the days, so 365 days begin 364 days back. The qint64 keeps the subtraction
    // from overflowing int, and an invalid today ends in the empty result below.
    const QDate first = today.addDays(1 - qint64(daysToDisplay));
    if (!first.isValid())
        return {};
    const QDate start = first.addDays(-daysSinceSunday(first));
    // Counts both ends, then rounds up to whole weeks. For 365 days ending on a Wednesday, start
    // lies 367 days back: 368 days, (368 + 6) / 7 = 53 columns.
    const qint64 throughToday = start.daysTo(today) + 1;
    const qint64 columns = (throughToday + 6) / 7;
    QList<QList<QDate>> weeks;
    weeks.reserve(columns);
    for (qint64 column = 0; column < columns; ++column) {
        QList<QDate> week;
        week.reserve(7);
        for (int day = 0; day < 7; ++day)
            week.append(start.addDays(column * 7 + day));
        weeks.append(week);
    }
    return weeks;
}

QList<MonthLabel> contributionMonthLabels(const QList<QList<QDate>> &weeks, AppSupportedLocale locale)
{
    QList<MonthLabel> labels;
    // No month has number 0, so the first non-empty column gets a label.
    int lastMonth = 0;
    for (int column = 0; column < weeks.size(); ++column) {
        if (weeks.at(column).isEmpty())
            continue;
        const QDate sunday = weeks.at(column).constFirst();
        if (sunday.month() == lastMonth)
            continue;
        // Too close to the previous label: the next column is tried for this month.
        if (!labels.isEmpty() && column - labels.constLast().offset < kMinLabelDistance)
            continue;
        // lastMonth changes only when a label is placed. With Sundays on 28 January, 4, 11 and 18
        // February in columns 0 to 3, January is labelled at 0 and February at 3.
        labels.append({column, monthAbbreviation(sunday, locale)});
        lastMonth = sunday.month();
    }
    return labels;
}

// For 53 columns in a width of 800, 800 - 28 - 6 - 530 leaves 236; over 52 gaps that is 4.5,
// floored to 4.
qreal contributionColumnSpacing(int columns, qreal width)
{
    // Also keeps the division below from dividing by zero when there is a single column.
    if (columns < 2)
        return kNarrowSpacing;
    // Whole pixels: a fraction lands the columns on alternating pixel gaps; what is left over stays
    // at the end of the row.
    return std::floor((width - kWeekdayColumn - kWeekdayGap - kSquare * columns) / (columns - 1));
}

ContributionFill contributionFill(qint64 count)
{
    if (count == 0)
        return ContributionFill::empty;
    if (count <= 2)
        return ContributionFill::low;
    if (count <= 6)
        return ContributionFill::medium;
    if (count <= 14)
        return ContributionFill::high;
    return ContributionFill::full;
}

qreal contributionFillOpacity(ContributionFill fill)
{
    switch (fill) {
    case ContributionFill::empty:
        return 0.05;
    case ContributionFill::low:
        return 0.2;
    case ContributionFill::medium:
        return 0.4;
    case ContributionFill::high:
        return 0.7;
    // Leaves the switch for the shared return, which gives every path a value.
    case ContributionFill::full:
        break;
    }
    return 1.0;
}

int ContributionGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_weeks.size()) * 7;
}

QVariant ContributionGridModel::data(const QModelIndex &index, int role) const
{
    // dateAt indexes the lists without a check of its own, so rows out of range must be turned
    // away here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QDate date = dateAt(index.row());
    // A day missing from the map counts as 0.
    const qint64 count = m_counts.value(date, 0);
    switch (role) {
    case DateRole:
        return date;
    case CountRole:
        return count;
    case FillRole:
        return int(contributionFill(count));
    case FillOpacityRole:
        return contributionFillOpacity(contributionFill(count));
    case IsTodayRole:
        return date == m_today;
    case IsFutureRole:
        return date > m_today;
    }
    return {};
}

QHash<int, QByteArray> ContributionGridModel::roleNames() const
{
    return {{DateRole, "date"},       {CountRole, "count"},      {FillRole, "fill"}, {FillOpacityRole, "fillOpacity"},
            {IsTodayRole, "isToday"}, {IsFutureRole, "isFuture"}};
}

void ContributionGridModel::load(const QDate &today, const QMap<QDate, qint64> &counts)
{
    // Counts, day and columns change together between begin and end, so a view does not read a mix
    // of old and new; loaded follows once columnCount is current.
    beginResetModel();
    m_counts = counts;
    m_today = today;
    m_weeks = contributionWeeks(today, kDaysToDisplay);
    endResetModel();
    emit loaded();
}

void ContributionGridModel::setToday(const QDate &today)
{
    if (today == m_today)
        return;
    m_today = today;
    // An empty model has no first or last index to report.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {IsTodayRole, IsFutureRole});
}

QVariantList ContributionGridModel::monthLabels(const QString &locale) const
{
    // A locale string that is not recognised falls back to English.
    QVariantList labels;
    for (const MonthLabel &label :
         contributionMonthLabels(m_weeks, appSupportedLocaleFromRawValue(locale).value_or(AppSupportedLocale::en)))
        labels.append(QVariantMap{{QStringLiteral("offset"), label.offset}, {QStringLiteral("label"), label.label}});
    return labels;
}

}  // namespace parlendo
