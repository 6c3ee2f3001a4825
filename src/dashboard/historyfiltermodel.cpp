#include "historyfiltermodel.h"

#include "core/scheduler.h"
#include "dashboard/historylistmodel.h"
#include "settings/localization.h"

#include <QLocale>

namespace parlendo {

namespace {

// The month-day patterns per interface locale, without and with the year.
struct DayPatterns {
    const char16_t *thisYear;
    const char16_t *otherYear;
};

DayPatterns dayPatterns(AppSupportedLocale locale)
{
    switch (locale) {
    case AppSupportedLocale::zhHans:
    case AppSupportedLocale::ja:
        return {u"M月d日", u"yyyy年M月d日"};
    case AppSupportedLocale::ko:
        return {u"M월 d일", u"yyyy년 M월 d일"};
    case AppSupportedLocale::fr:
    case AppSupportedLocale::es:
        return {u"d MMM", u"d MMM yyyy"};
    case AppSupportedLocale::de:
        return {u"d. MMM", u"d. MMM yyyy"};
    case AppSupportedLocale::en:
        break;
    }
    return {u"MMM d", u"MMM d, yyyy"};
}

QDate dayOf(const QString &day) { return QDate::fromString(day, u"yyyy-MM-dd"); }

QString nfc(const QString &text) { return text.normalized(QString::NormalizationForm_C); }

// Both sides already in NFC.
bool containsNormalized(const QString &text, const QString &search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

}  // namespace

QString historyDayTitle(const QDate &day, const QDate &today, AppSupportedLocale locale)
{
    if (day == today)
        return localizedText(QStringLiteral("history.today"), locale);
    if (day == today.addDays(-1))
        return localizedText(QStringLiteral("history.yesterday"), locale);
    const DayPatterns patterns = dayPatterns(locale);
    const QString pattern = QString::fromUtf16(day.year() == today.year() ? patterns.thisYear : patterns.otherYear);
    return QLocale(rawValue(locale)).toString(day, pattern);
}

HistoryFilterModel::HistoryFilterModel(HistoryListModel &source, const Scheduler &clock, QObject *parent)
    : QSortFilterProxyModel(parent),
      m_clock(clock),
      m_today(clock.wallNow().toLocalTime().date())
{
    setSourceModel(&source);
    setDynamicSortFilter(true);
    sort(0);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &HistoryFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &HistoryFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &HistoryFilterModel::countChanged);
}

bool HistoryFilterModel::matches(const QString &text, const QString &search)
{
    return containsNormalized(nfc(text), nfc(search));
}

void HistoryFilterModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_normalizedSearch = nfc(text);
    invalidateRowsFilter();
    emit searchTextChanged();
}

bool HistoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    return containsNormalized(row.data(HistoryListModel::SearchableTextRole).toString(), m_normalizedSearch);
}

int HistoryFilterModel::groupRank(const QString &day) const
{
    const QDate date = dayOf(day);
    if (date == m_today)
        return 0;
    return date == m_today.addDays(-1) ? 1 : 2;
}

bool HistoryFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QString leftDay = left.data(HistoryListModel::DayRole).toString();
    const QString rightDay = right.data(HistoryListModel::DayRole).toString();
    const int leftRank = groupRank(leftDay), rightRank = groupRank(rightDay);
    if (leftRank != rightRank)
        return leftRank < rightRank;
    if (leftDay != rightDay)
        return leftDay > rightDay;  // day keys sort as dates
    const QDateTime leftTime = left.data(HistoryListModel::TimestampRole).toDateTime();
    const QDateTime rightTime = right.data(HistoryListModel::TimestampRole).toDateTime();
    if (leftTime != rightTime)
        return leftTime > rightTime;
    return left.row() < right.row();
}

QString HistoryFilterModel::sectionTitle(const QString &day, const QString &locale) const
{
    const AppSupportedLocale supported = appSupportedLocaleFromRawValue(locale).value_or(AppSupportedLocale::en);
    return historyDayTitle(dayOf(day), m_today, supported);
}

int HistoryFilterModel::sectionCount(const QString &day) const
{
    int n = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (index(row, 0).data(HistoryListModel::DayRole).toString() == day)
            ++n;
    }
    return n;
}

void HistoryFilterModel::refreshToday()
{
    const QDate today = m_clock.wallNow().toLocalTime().date();
    if (today == m_today)
        return;
    m_today = today;
    invalidate();
}

}  // namespace parlendo
