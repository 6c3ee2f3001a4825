/*
 * Holds a card's lab models as a flat list model, with the file state of each row cached beside
 * it. setEntries and retestFiles refresh that cache, and data() answers from it without touching
 * the disk. The active id and the language are pushed in from outside, and each setter announces
 * only the roles it affects. m_entries and m_files run in parallel by row, so they must change
 * together.
 */
#include "models/labmodellist.h"

#include "settings/localization.h"

namespace parlendo {

namespace {

// Has to match the prefix Laboratory puts before ids in the settings, or no row would show as
// active.
QString activationId(const LabModelEntry &entry) { return QStringLiteral("lab-") + entry.id; }

}  // namespace

LabModelList::LabModelList(bool mlxAvailable, QObject *parent)
    : QAbstractListModel(parent),
      m_mlxAvailable(mlxAvailable)
{}

// Returns a copy, so the result outlives a later setEntries.
std::optional<LabModelEntry> LabModelList::entry(const QString &id) const
{
    for (const LabModelEntry &entry : m_entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QStringList LabModelList::ids() const
{
    QStringList ids;
    for (const LabModelEntry &entry : m_entries)
        ids.append(entry.id);
    return ids;
}

LabModelList::Files LabModelList::testFiles(const LabModelEntry &entry)
{
    return {entry.isDownloaded(), entry.sizeBytes()};
}

void LabModelList::setEntries(const QList<LabModelEntry> &entries)
{
    // Common rows are overwritten in place and only the difference is removed or inserted. From 5
    // entries to 3, rows 0 to 2 change and rows 3 to 4 go; from 2 to 5, rows 2 to 4 are inserted.
    const int before = count();
    const int shared = std::min(before, int(entries.size()));
    for (int row = 0; row < shared; ++row) {
        m_entries[row] = entries.at(row);
        m_files[row] = testFiles(entries.at(row));
    }
    // With no shared row, index(-1) would be an invalid end of the range.
    if (shared > 0)
        emit dataChanged(index(0), index(shared - 1));
    if (before > shared) {
        // The last row is inclusive, and both lists must shrink between the begin and end calls so
        // that views never see a wrong count.
        beginRemoveRows({}, shared, before - 1);
        m_entries.resize(shared);
        m_files.resize(shared);
        endRemoveRows();
    } else if (entries.size() > shared) {
        beginInsertRows({}, shared, int(entries.size()) - 1);
        for (qsizetype row = shared; row < entries.size(); ++row) {
            m_entries.append(entries.at(row));
            m_files.append(testFiles(entries.at(row)));
        }
        endInsertRows();
    }
    // Emitted once the rows are in place, so a listener reading the count or the entries finds the
    // new state.
    if (count() != before)
        emit countChanged();
}

void LabModelList::retestFiles()
{
    for (int row = 0; row < count(); ++row)
        m_files[row] = testFiles(m_entries.at(row));
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {SizeTextRole, IsDownloadedRole});
}

void LabModelList::setActiveModelId(const QString &activationId)
{
    if (m_activeModelId == activationId)
        return;
    m_activeModelId = activationId;
    // All rows are announced because both the old and the new active row change.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {IsActiveRole});
}

void LabModelList::setLocale(AppSupportedLocale locale)
{
    if (m_locale == locale)
        return;
    m_locale = locale;
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {SizeTextRole});
}

// A valid parent is a row, and rows of a flat list have no children.
int LabModelList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant LabModelList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LabModelEntry &entry = m_entries.at(index.row());
    // An empty format compares unequal to mlx, so entries without one can run everywhere.
    const bool mlx = entry.correctionFormat == LabCorrectionFormat::mlx;
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case NameRole:
        return entry.name;
    case ActivationIdRole:
        return activationId(entry);
    case FormatChipRole:
        return !entry.correctionFormat ? QString() : mlx ? QStringLiteral("MLX") : QStringLiteral("GGUF");
    case SizeTextRole: {
        const std::optional<qint64> bytes = m_files.at(index.row()).bytes;
        return bytes ? fileSizeText(*bytes, m_locale) : QString();
    }
    case IsDownloadedRole:
        return m_files.at(index.row()).present;
    case IsActiveRole:
        return !m_activeModelId.isEmpty() && activationId(entry) == m_activeModelId;
    case CanRunRole:
        return !mlx || m_mlxAvailable;
    default:
        return {};
    }
}

QHash<int, QByteArray> LabModelList::roleNames() const
{
    return {{EntryIdRole, "entryId"},       {NameRole, "name"},         {ActivationIdRole, "activationId"},
            {FormatChipRole, "formatChip"}, {SizeTextRole, "sizeText"}, {IsDownloadedRole, "isDownloaded"},
            {IsActiveRole, "isActive"},     {CanRunRole, "canRun"}};
}

}  // namespace parlendo
