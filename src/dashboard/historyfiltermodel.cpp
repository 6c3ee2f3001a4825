/*
 * Lists the source model's rows that match a search, regrouped by day, by holding a key for each
 * listed row and fetching its data from the source on demand. Insertions and removals in the
 * source shift the keys and patch the list in place. A non-empty search scans a copy of the rows
 * on the worker and hands its listing back to the GUI thread through a queued call. There a token
 * and the source's revision decide whether the listing is shown, dropped or worked out again. The
 * order of the keys depends on the day they were listed for, so both are replaced together.
 */
#include "historyfiltermodel.h"

#include "core/scheduler.h"
#include "dashboard/historylistmodel.h"
#include "settings/localization.h"

#include <QLocale>

#include <algorithm>
#include <iterator>
#include <numeric>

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

// A section's day, as the list writes it ("yyyy-MM-dd"). Read by hand: every visible section
// header reads its count again after each change, and the date parser would cost more than the rest.
QDate dayOf(QStringView day)
{
    // The length is tested first because the indexing and slicing below need all ten characters.
    if (day.size() != 10 || day[4] != u'-' || day[7] != u'-')
        return {};
    bool year = false, month = false, date = false;
    // QDate checks the calendar itself: "2024-02-30" parses as three numbers but still gives an
    // invalid date.
    const QDate parsed(day.sliced(0, 4).toInt(&year), day.sliced(5, 2).toInt(&month), day.sliced(8, 2).toInt(&date));
    return year && month && date ? parsed : QDate();
}

QString nfc(const QString &text) { return text.normalized(QString::NormalizationForm_C); }

// Both sides already in NFC.
bool containsNormalized(const QString &text, const QString &search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

}  // namespace

// Today and yesterday are tested before the year, so on 1 January 2025 the day before is still
// "yesterday", while 30 December 2024 is written with its year. A future day gets a date like the
// older ones.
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

// The function given to m_searcher sets m_latestToken to 0, which no search carries because the
// token is counted up before its first use. A scan that reads it there gives up.
HistoryFilterModel::HistoryFilterModel(HistoryListModel &source, const Scheduler &clock, QObject *parent)
    : QAbstractListModel(parent),
      m_source(source),
      m_clock(clock),
      m_today(clock.wallNow().toLocalTime().date()),
      m_searcher(QStringLiteral("history search"), [this] { m_latestToken = 0; })
{
    connect(&source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onSourceInserted(first, last); });
    // Removal needs both signals: the rows' days can be read only before they go, and the
    // remaining keys can be corrected only once they are gone.
    connect(&source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { onSourceAboutToBeRemoved(first, last); });
    connect(&source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { onSourceRemoved(first, last); });
    connect(&source, &QAbstractItemModel::dataChanged, this, &HistoryFilterModel::onSourceDataChanged);
    replaceRows(listing(m_source.rows(), int(m_today.toJulianDay()), {}, [] { return false; }));
}

// A running search reads m_latestToken through `this`, so the searcher is stopped while all
// members still exist.
HistoryFilterModel::~HistoryFilterModel() { m_searcher.stop(); }

int HistoryFilterModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant HistoryFilterModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_source.data(m_source.index(sourceRowOf(m_rows.at(index.row()))), role);
}

QHash<int, QByteArray> HistoryFilterModel::roleNames() const { return m_source.roleNames(); }

bool HistoryFilterModel::matches(const QString &text, const QString &search)
{
    return containsNormalized(nfc(text), nfc(search));
}

// Works only on its arguments, so it can run on either thread. With one row each on tomorrow,
// today, yesterday and three days ago, `future` is 1 and `older` is 3. The source rows are then
// listed as 1, 2, 0, 3, which gives the keys 2, 1, 3, 0.
HistoryFilterModel::Listing HistoryFilterModel::listing(const QList<HistoryRow> &rows, int today, const QString &search,
                                                        const std::function<bool()> &superseded)
{
    // The rows are newest first: days after today, today, yesterday, then the older days.
    const int future = HistoryListModel::firstRowOnOrBefore(rows, today);
    const int older = HistoryListModel::firstRowOnOrBefore(rows, today - 2);
    const int last = int(rows.size()) - 1;
    Listing out;
    out.today = today;
    const auto take = [&](int from, int to) {
        for (int row = from; row < to; ++row) {
            // Asked once per 1024 rows, which keeps the atomic read cheap and still ends an
            // outdated scan early.
            if (row % 1024 == 0 && superseded())
                return false;
            if (containsNormalized(nfc(rows.at(row).text), search)) {
                out.rows.append(last - row);
                ++out.dayCounts[rows.at(row).day];
            }
        }
        return true;
    };
    if (search.isEmpty()) {
        // Everything is listed; the day counts come from the source. Each run counts down.
        out.rows.resize(rows.size());
        const auto countDown = [&](int at, int fromRow, int toRow) {
            // Filling backwards lets iota count up while the keys fall. In the four-row example
            // the first run writes 1 at place 1, then 2 at place 0.
            std::iota(std::make_reverse_iterator(out.rows.begin() + at + (toRow - fromRow)),
                      std::make_reverse_iterator(out.rows.begin() + at), last - toRow + 1);
        };
        countDown(0, future, older);
        countDown(older - future, 0, future);
        countDown(older, older, int(rows.size()));
        return out;
    }
    // The order of the three calls is the listed order. A scan that gives up returns an empty
    // listing, which is not shown because the worker asks superseded() again before posting.
    if (!take(future, older) || !take(0, future) || !take(older, int(rows.size())))
        return {};  // dropped unread
    return out;
}

void HistoryFilterModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_normalizedSearch = nfc(text);
    emit searchTextChanged();
    if (!m_normalizedSearch.isEmpty()) {
        startSearch();
        return;
    }
    // Taking a new token without starting a search stops a running scan and makes finishSearch()
    // drop a result that is already queued.
    m_latestToken = ++m_searchToken;
    m_searching = false;
    replaceRows(listing(m_source.rows(), int(m_today.toJulianDay()), {}, [] { return false; }));
    emit searchFinished();
}

void HistoryFilterModel::startSearch()
{
    const quint64 token = ++m_searchToken;
    m_latestToken = token;
    m_searching = true;
    // Rows, revision, day and search text are captured together on the GUI thread, so the result
    // belongs to one state of the source. The worker touches no member but the atomic
    // m_latestToken.
    m_searcher.post([this, token, rows = m_source.rows(), revision = m_source.revision(),
                     today = int(m_today.toJulianDay()), search = m_normalizedSearch] {
        const auto superseded = [this, token] { return m_latestToken != token; };
        Listing result = listing(rows, today, search, superseded);
        if (superseded())
            return;
        // The queued call runs on this object's thread, and Qt discards it if the object is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, token, revision, result = std::move(result)]() mutable {
                finishSearch(token, revision, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void HistoryFilterModel::finishSearch(quint64 token, quint64 revision, Listing result)
{
    if (token != m_searchToken)
        return;  // a newer search is under way
    // Keys from the old rows may name other entries by now, so the result can't be patched and the
    // search runs again. Until one run finishes without a change in between, isSearching() stays
    // true and searchFinished() is held back.
    if (revision != m_source.revision()) {
        startSearch();  // the list changed while this one ran
        return;
    }
    m_searching = false;
    replaceRows(std::move(result));
    emit searchFinished();
}

void HistoryFilterModel::replaceRows(Listing result)
{
    beginResetModel();
    m_listedToday = result.today;
    m_rows = std::move(result.rows);
    // For an empty search listing() leaves the day counts unfilled, since every source row is
    // listed and the source's own counts apply.
    m_dayCounts = m_normalizedSearch.isEmpty() ? m_source.dayCounts() : std::move(result.dayCounts);
    endResetModel();
    changed();
}

void HistoryFilterModel::changed()
{
    // Raised before the signal because `revision` notifies through countChanged, and bindings read
    // it at once.
    ++m_revision;
    emit countChanged();
}

// Uses the newest search text, even while the rows of the previous search are still shown.
bool HistoryFilterModel::accepts(int sourceRow) const
{
    return containsNormalized(nfc(m_source.rows().at(sourceRow).text), m_normalizedSearch);
}

// The same formula turns a row into a key and back: with 5 source rows, row 4 has key 0 and key 4
// is row 0. It holds only while the keys fit the source's present count, so they are shifted
// before any lookup after an insertion.
int HistoryFilterModel::sourceRowOf(int listedKey) const { return m_source.count() - 1 - listedKey; }

bool HistoryFilterModel::listedBefore(int leftSourceRow, int rightSourceRow) const
{
    // This is m_listedToday and not m_today: after refreshToday() starts a search, the shown rows
    // are still grouped for the earlier day, and a binary search with another order would miss its
    // place.
    const int today = m_listedToday;
    const auto group = [&](int row) {
        const int day = m_source.rows().at(row).day;
        // Future and older days share group 2; the source's order already puts the future ones
        // first.
        return day == today ? 0 : day == today - 1 ? 1 : 2;
    };
    const int left = group(leftSourceRow), right = group(rightSourceRow);
    // Within a group the source's order (newest first) is the listed order.
    return left != right ? left < right : leftSourceRow < rightSourceRow;
}

// Needs m_rows sorted by listedBefore(). The result is where the row is, or where it would have to
// be inserted.
int HistoryFilterModel::placeOf(int sourceRow) const
{
    const auto found = std::partition_point(m_rows.cbegin(), m_rows.cend(), [&](int listed) {
        return listedBefore(sourceRowOf(listed), sourceRow);
    });
    return int(found - m_rows.cbegin());
}

int HistoryFilterModel::findListed(int sourceRow) const
{
    const int place = placeOf(sourceRow);
    return place < count() && sourceRowOf(m_rows.at(place)) == sourceRow ? place : -1;
}

void HistoryFilterModel::onSourceInserted(int first, int last)
{
    // Counted from the oldest, the rows older than the new ones keep their keys: only those above
    // them move, and a new dictation lands on top.
    const int added = last - first + 1;
    if (first > 0) {
        // The smallest key among the old rows above the new ones. If 2 rows enter a list of 5 at
        // row 2, the count is 7 and this is 3: the rows above go from keys 4 and 3 to 6 and 5, and
        // the new rows take 4 and 3.
        const int firstAbove = m_source.count() - added - first;
        for (int &key : m_rows) {
            if (key >= firstAbove)
                key += added;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (!accepts(row))
            continue;
        const int place = placeOf(row);
        // Each row is announced separately, because neighbours in the source can land in different
        // day groups or fail the search.
        beginInsertRows({}, place, place);
        m_rows.insert(place, m_source.count() - 1 - row);
        ++m_dayCounts[m_source.rows().at(row).day];
        endInsertRows();
    }
    changed();
}

void HistoryFilterModel::onSourceAboutToBeRemoved(int first, int last)
{
    // When every source row goes, one removal covers the whole list. onSourceRemoved() still
    // follows, with no keys left to shift.
    if (first == 0 && last == m_source.count() - 1) {
        if (m_rows.isEmpty())
            return;
        beginRemoveRows({}, 0, count() - 1);
        m_rows.clear();
        m_dayCounts.clear();
        endRemoveRows();
        changed();
        return;
    }
    for (int row = first; row <= last; ++row) {
        // The source still holds all its rows here, so the row numbers and the other keys stay
        // valid throughout the loop. The change is announced in onSourceRemoved().
        const int place = findListed(row);
        if (place < 0)
            continue;
        beginRemoveRows({}, place, place);
        m_rows.remove(place);
        const int day = m_source.rows().at(row).day;
        if (--m_dayCounts[day] == 0)
            m_dayCounts.remove(day);
        endRemoveRows();
    }
}

void HistoryFilterModel::onSourceRemoved(int first, int last)
{
    // The listed rows above the removed ones still name their old places.
    const int removed = last - first + 1;
    if (first > 0) {
        // Mirrors the insertion: after rows 2 and 3 of 7 are removed, the count is 5 and this is
        // 5, so keys 6 and 5 become 4 and 3.
        const int firstAbove = m_source.count() + removed - first;
        for (int &key : m_rows) {
            if (key >= firstAbove)
                key -= removed;
        }
    }
    changed();
}

void HistoryFilterModel::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                             const QList<int> &roles)
{
    // Rows are neither matched nor placed again: HistoryListModel sends this signal for
    // CopiedRole, which affects neither text nor day.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (const int place = findListed(row); place >= 0)
            emit dataChanged(index(place), index(place), roles);
    }
}

QString HistoryFilterModel::sectionTitle(const QString &day, const QString &locale) const
{
    // An unknown locale value falls back to English.
    const AppSupportedLocale supported = appSupportedLocaleFromRawValue(locale).value_or(AppSupportedLocale::en);
    return historyDayTitle(dayOf(day), m_today, supported);
}

int HistoryFilterModel::sectionCount(const QString &day) const
{
    // A day without listed rows has no entry in the hash and reads as 0.
    return m_dayCounts.value(int(dayOf(day).toJulianDay()));
}

void HistoryFilterModel::refreshToday()
{
    const QDate today = m_clock.wallNow().toLocalTime().date();
    if (today == m_today)
        return;
    m_today = today;
    if (!m_normalizedSearch.isEmpty()) {
        // A search already running is replaced too: it captured the earlier day, and
        // finishSearch() compares only token and revision, so it would not notice.
        startSearch();
        return;
    }
    replaceRows(listing(m_source.rows(), int(m_today.toJulianDay()), {}, [] { return false; }));
}

}  // namespace parlendo
