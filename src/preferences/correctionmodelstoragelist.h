#pragma once

#include "preferences/storagejob.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <functional>
#include <optional>

namespace parlendo {

class ASRSettings;

// The storage sheet's list of downloaded correction models: the catalogue models with a GGUF file
// or an MLX folder holding "config.json" in the correction-models folder, in catalogue order
// (lab models never), each with its formats, the size of its files and whether it is the chosen
// one. Deleting goes through a confirmation. GUI thread only.
class CorrectionModelStorageList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the storage sheet")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation NOTIFY deleteConfirmationChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY deleteConfirmationChanged)
public:
    enum Role { ModelIdRole = Qt::UserRole + 1, NameRole, FocusRole, HasMlxRole, HasGgufRole, InUseRole, SizeTextRole };

    // `afterDelete` runs once a model was deleted (the sheet measures its categories again).
    CorrectionModelStorageList(ASRSettings &settings, StorageJob &job, std::function<void()> afterDelete,
                               QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The catalogue models present on disk, read from the disk on every call.
    static QStringList downloadedModelIds();

    // Each time the list is shown: reads the disk again and measures every model.
    Q_INVOKABLE void appear();
    // Reads the disk again, changing only the rows that changed.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestDelete(int row);
    Q_INVOKABLE void cancelDelete();
    // Deletes the model the confirmation names (nothing when it names none).
    Q_INVOKABLE void confirmDelete();

    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    QString deleteMessage() const;
    const ModelSizes &sizes() const { return m_sizes; }

signals:
    void countChanged();
    void deleteConfirmationChanged();
    // After a measurement reached the list.
    void sizesChanged();

private:
    void setSizes(const ModelSizes &sizes);

    ASRSettings &m_settings;
    StorageJob &m_job;
    std::function<void()> m_afterDelete;
    QStringList m_ids;
    ModelSizes m_sizes;
    std::optional<QString> m_modelToDelete;
    bool m_showDeleteConfirmation = false;
};

}  // namespace parlendo
