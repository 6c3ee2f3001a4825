/*
 * Lists the downloaded correction models and leads a deletion from request through confirmation to
 * the storage job. The row ids are kept in memory and brought in line with the disk by refresh(),
 * while names, formats and the in-use mark are looked up whenever a view asks. Sizes come
 * separately from the job's measurement and fill in when it reports. After a deletion the list
 * refreshes and measures again before the owner's callback runs.
 */
#include "preferences/correctionmodelstoragelist.h"

#include "correction/correctionmodelstorage.h"
#include "settings/asrsettings.h"
#include "settings/correctionmodelinfo.h"
#include "settings/localization.h"

namespace parlendo {

CorrectionModelStorageList::CorrectionModelStorageList(ASRSettings &settings, StorageJob &job,
                                                       std::function<void()> afterDelete, QObject *parent)
    : QAbstractListModel(parent),
      m_settings(settings),
      m_job(job),
      m_afterDelete(std::move(afterDelete)),
      m_ids(downloadedModelIds())
{
    // Redraws every row, since a new choice changes both the row that loses the in-use mark and
    // the one that gains it. An empty list has no first or last index to name.
    auto redraw = [this] {
        if (!m_ids.isEmpty())
            emit dataChanged(index(0), index(int(m_ids.size()) - 1));
    };
    connect(&m_settings, &ASRSettings::correctionModelIdChanged, this, redraw);
    connect(&m_settings, &ASRSettings::interfaceLanguageChanged, this, redraw);
}

QStringList CorrectionModelStorageList::downloadedModelIds()
{
    QStringList ids;
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
        // One format is enough, and a model with both still gets a single row.
        if (isGGUFModelDownloaded(model.id) || isMLXModelDownloaded(model.id))
            ids << model.id;
    }
    return ids;
}

int CorrectionModelStorageList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant CorrectionModelStorageList::data(const QModelIndex &index, int role) const
{
    // Also rejects rows past the end, so at() below gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &id = m_ids.at(index.row());
    const CorrectionModelInfo model = CorrectionModelInfo::find(id);
    switch (role) {
    case ModelIdRole:
        return id;
    case NameRole:
        return model.name;
    case FocusRole:
        return localizedCorrectionFocus(id, model.languageFocus, resolvedLocale(m_settings.interfaceLanguage()));
    case HasMlxRole:
        return isMLXModelDownloaded(id);
    case HasGgufRole:
        return isGGUFModelDownloaded(id);
    case InUseRole:
        return m_settings.correctionModelId() == id;
    case SizeTextRole:
        // A model not measured yet shows no text rather than a size of zero.
        return m_sizes.contains(id) ? fileSizeText(m_sizes.value(id), resolvedLocale(m_settings.interfaceLanguage()))
                                    : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> CorrectionModelStorageList::roleNames() const
{
    return {{ModelIdRole, "modelId"}, {NameRole, "name"},   {FocusRole, "focusText"},  {HasMlxRole, "hasMlx"},
            {HasGgufRole, "hasGguf"}, {InUseRole, "inUse"}, {SizeTextRole, "sizeText"}};
}

void CorrectionModelStorageList::appear()
{
    refresh();
    m_job.measureModels(this, [this](const ModelSizes &sizes) { setSizes(sizes); });
}

void CorrectionModelStorageList::refresh()
{
    const QStringList now = downloadedModelIds();
    // Both lists are in catalogue order: drop the rows that went, insert the ones that came.
    for (int row = int(m_ids.size()) - 1; row >= 0; --row) {
        // Going from the last row up, a removal does not shift the rows still to be checked.
        if (!now.contains(m_ids.at(row))) {
            beginRemoveRows({}, row, row);
            m_ids.removeAt(row);
            endRemoveRows();
        }
    }
    for (int row = 0; row < now.size(); ++row) {
        // What is left of the old list is now an ordered part of the new one, so a mismatch means
        // a missing row. With A, C in the list and A, B, C on disk, row 1 holds C, B is inserted
        // there, and row 2 then matches C.
        if (row < m_ids.size() && m_ids.at(row) == now.at(row))
            continue;
        beginInsertRows({}, row, row);
        m_ids.insert(row, now.at(row));
        endInsertRows();
    }
    // A row that stayed may have gained or lost one of its formats, so the kept rows are redrawn
    // too.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1));
    emit countChanged();
}

void CorrectionModelStorageList::setSizes(const ModelSizes &sizes)
{
    m_sizes = sizes;
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1), {SizeTextRole});
    emit sizesChanged();
}

void CorrectionModelStorageList::requestDelete(int row)
{
    if (row < 0 || row >= m_ids.size())
        return;
    // The id is kept instead of the row number, because a refresh before the confirmation can move
    // rows.
    m_modelToDelete = m_ids.at(row);
    m_showDeleteConfirmation = true;
    emit deleteConfirmationChanged();
}

void CorrectionModelStorageList::cancelDelete()
{
    // Only the flag is cleared; the model stays named, so the message keeps its text until another
    // request replaces it.
    m_showDeleteConfirmation = false;
    emit deleteConfirmationChanged();
}

QString CorrectionModelStorageList::deleteMessage() const
{
    if (!m_modelToDelete)
        return {};
    const QString text =
        localizedText(QStringLiteral("cache.detail.delete_message"), resolvedLocale(m_settings.interfaceLanguage()));
    // The placeholder in the text is "%@", which QString::arg does not know, so it is replaced by
    // hand.
    return QString(text).replace(QStringLiteral("%@"), CorrectionModelInfo::find(*m_modelToDelete).name);
}

void CorrectionModelStorageList::confirmDelete()
{
    m_showDeleteConfirmation = false;
    if (m_modelToDelete) {
        // The job gets the id before it is reset, and the refresh comes after the deletion because
        // it reads the disk again.
        m_job.deleteCorrectionModel(*m_modelToDelete);
        m_modelToDelete.reset();
        refresh();
        m_job.measureModels(this, [this](const ModelSizes &sizes) { setSizes(sizes); });
        if (m_afterDelete)
            m_afterDelete();
    }
    emit deleteConfirmationChanged();
}

}  // namespace parlendo
