/*
 * Presents the fixed list of cache categories as rows and drives the sheet from selection through
 * confirmation and clearing to the outcome. A row number indexes kAllCacheCategories directly, and
 * rows are neither added nor removed, so changes go out as dataChanged. Sizes arrive later from
 * the job and are kept in m_sizes, which the rows and the drill-down total both read. A clear
 * passes through requestClear(), confirmClear(), the job and finishClearing(), which ends with a
 * new measurement.
 */
#include "preferences/storagesheetmodel.h"

#include "settings/asrsettings.h"
#include "settings/localization.h"

namespace parlendo {

StorageSheetModel::StorageSheetModel(ASRSettings &settings, StorageJob &job, Scheduler &scheduler, QObject *parent)
    : QAbstractListModel(parent),
      m_settings(settings),
      m_job(job),
      m_scheduler(scheduler),
      m_models(settings, job, [this] { measure(); })
{
    // Without a role list every role is read again: the texts depend on the language, the tint on
    // the appearance. stateChanged covers failureText, which is localized too.
    auto redraw = [this] {
        emit dataChanged(index(0), index(rowCount() - 1));
        emit stateChanged();
    };
    connect(&m_settings, &ASRSettings::interfaceLanguageChanged, this, redraw);
    connect(&m_settings, &ASRSettings::appearanceChanged, this, redraw);
}

StorageSheetModel::~StorageSheetModel()
{
    // The pending task captures this model and would call hideBanner() on it after its
    // destruction.
    if (m_bannerTimer)
        m_scheduler.cancel(*m_bannerTimer);
}

int StorageSheetModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(kAllCacheCategories.size());
}

QVariant StorageSheetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CacheCategory category = kAllCacheCategories.at(index.row());
    switch (role) {
    case CategoryRole:
        return rawValue(category);
    case NameRole:
        return localizedName(category, locale());
    case DescriptionRole:
        return localizedDescription(category, locale());
    case SymbolRole:
        return symbolName(category);
    case TintRole:
        return categoryColor(category, m_settings.appearance() == AppearanceMode::dark);
    case SelectedRole:
        return m_selection.contains(category);
    case HasDrillDownRole:
        return hasDrillDown(category);
    case SizeTextRole:
        // A category without an entry has not been measured yet and shows an empty text instead of
        // a default value.
        return m_sizes.contains(category) ? measuredSizeText(m_sizes.value(category), locale()) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> StorageSheetModel::roleNames() const
{
    return {{CategoryRole, "category"},
            {NameRole, "name"},
            {DescriptionRole, "description"},
            {SymbolRole, "symbol"},
            {TintRole, "tint"},
            {SelectedRole, "selected"},
            {HasDrillDownRole, "hasDrillDown"},
            {SizeTextRole, "sizeText"}};
}

AppSupportedLocale StorageSheetModel::locale() const { return resolvedLocale(m_settings.interfaceLanguage()); }

void StorageSheetModel::appear() { measure(); }

void StorageSheetModel::measure()
{
    m_job.measure(this, [this](const CacheSizes &sizes) {
        m_sizes = sizes;
        emit dataChanged(index(0), index(rowCount() - 1), {SizeTextRole});
        emit sizesChanged();
        emit drillDownChanged();  // the drill-down's total
    });
}

void StorageSheetModel::activate(int row)
{
    // The row comes from QML, so it is checked before it indexes the categories.
    if (row < 0 || row >= rowCount())
        return;
    const CacheCategory category = kAllCacheCategories.at(row);
    // Such a row returns before the toggle, so it gets into the selection only through
    // toggleSelectAll().
    if (hasDrillDown(category)) {
        m_drillDown = category;
        emit drillDownChanged();
        return;
    }
    std::set<CacheCategory> selection = m_selection;
    // erase() returns 1 when the category was selected, which deselects it, and 0 when it was not,
    // which leads to the insert. The work is done on a copy so that setSelection() can compare old
    // and new.
    if (!selection.erase(category))
        selection.insert(category);
    setSelection(std::move(selection));
}

void StorageSheetModel::toggleSelectAll()
{
    // A partial selection becomes a full one; only a full one is emptied.
    setSelection(allSelected() ? std::set<CacheCategory>{}
                               : std::set<CacheCategory>(kAllCacheCategories.begin(), kAllCacheCategories.end()));
}

void StorageSheetModel::setSelection(std::set<CacheCategory> selection)
{
    // An unchanged selection also leaves a standing failure notice alone.
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    m_failed.clear();  // the notice stands only until the selection changes
    emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    emit selectionChanged();
    emit stateChanged();
}

void StorageSheetModel::requestClear()
{
    if (!canClear())
        return;
    m_showConfirmation = true;
    emit stateChanged();
}

void StorageSheetModel::cancelClear()
{
    m_showConfirmation = false;
    emit stateChanged();
}

void StorageSheetModel::confirmClear()
{
    m_showConfirmation = false;
    // Asked again because the selection may have changed since requestClear(). The signal is still
    // needed, as the confirmation has just been closed.
    if (!canClear()) {
        emit stateChanged();
        return;
    }
    // Set before the job starts, so that canClear() refuses a second clear until finishClearing()
    // runs.
    m_isClearing = true;
    m_failed.clear();
    emit stateChanged();
    m_job.clear(m_selection, this, [this](const QList<CacheCategory> &failed) { finishClearing(failed); });
}

void StorageSheetModel::finishClearing(const QList<CacheCategory> &failed)
{
    m_isClearing = false;
    // Must come before m_failed is filled: setSelection() empties m_failed when the selection
    // changes, which would wipe the new notice.
    setSelection({});
    m_failed = failed;
    if (failed.isEmpty()) {
        m_clearCompleted = true;
        // A banner from an earlier clear may still be up. With clears ending at 0 s and 1.5 s, the
        // first timer would hide the second banner at 2 s; cancelled, it leaves the banner until
        // 3.5 s.
        if (m_bannerTimer)
            m_scheduler.cancel(*m_bannerTimer);
        m_bannerTimer = m_scheduler.postAfter(kBannerDuration, [this] { hideBanner(); });
    }
    emit stateChanged();
    // Done after a failure as well, since other categories may have been cleared.
    measure();
    m_models.refresh();
}

void StorageSheetModel::hideBanner()
{
    // The task has fired, so its id is forgotten and not cancelled later.
    m_bannerTimer.reset();
    m_clearCompleted = false;
    emit stateChanged();
}

QString StorageSheetModel::failureText() const
{
    if (m_failed.isEmpty())
        return {};
    QStringList names;
    for (CacheCategory category : m_failed)
        names << localizedName(category, locale());
    const QString text = localizedText(QStringLiteral("cache.clear_failed"), locale());
    // replace() changes the string in place, hence the copy. Two failed categories put both names,
    // joined by the localized separator, where %@ stands.
    return QString(text).replace(QStringLiteral("%@"),
                                 names.join(localizedText(QStringLiteral("cache.list_separator"), locale())));
}

QString StorageSheetModel::drillDownCategory() const { return m_drillDown ? rawValue(*m_drillDown) : QString(); }

QString StorageSheetModel::drillDownSizeText() const
{
    if (!m_drillDown || !m_sizes.contains(*m_drillDown))
        return {};
    const QString text = localizedText(QStringLiteral("cache.detail.total_size"), locale());
    return QString(text).replace(QStringLiteral("%@"), measuredSizeText(m_sizes.value(*m_drillDown), locale()));
}

void StorageSheetModel::closeDrillDown()
{
    m_drillDown.reset();
    emit drillDownChanged();
}

}  // namespace parlendo
