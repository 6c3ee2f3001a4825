#pragma once

#include "settings/interfacelanguage.h"
#include "settings/labmodelentry.h"

#include <QAbstractListModel>

namespace parlendo {

// One of the lab's lists as its card shows it: the entries in stored order, each with whether its
// files are present and its size (tested when the entries are set), whether it is the active model
// and whether it can run here (an MLX model cannot where MLX is unavailable). Sizes read in the
// interface language set last. GUI thread.
class LabModelList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        NameRole,
        ActivationIdRole,  // "lab-" + id, the id the engines know it by
        FormatChipRole,    // "GGUF", "MLX" or "" (no recorded format)
        SizeTextRole,      // "" when unknown
        IsDownloadedRole,
        IsActiveRole,
        CanRunRole,
    };

    LabModelList(bool mlxAvailable, QObject *parent = nullptr);

    const QList<LabModelEntry> &entries() const { return m_entries; }
    std::optional<LabModelEntry> entry(const QString &id) const;
    QStringList ids() const;
    int count() const { return int(m_entries.size()); }

    // Takes the entries and tests their files afresh; rows are replaced one by one.
    void setEntries(const QList<LabModelEntry> &entries);
    // Tests every entry's files again, after they were placed or removed.
    void retestFiles();
    // The activation id of the model in force ("" for none): its row shows as active.
    void setActiveModelId(const QString &activationId);
    void setLocale(AppSupportedLocale locale);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Files {
        bool present = false;
        std::optional<qint64> bytes;
    };
    static Files testFiles(const LabModelEntry &entry);

    const bool m_mlxAvailable;
    QList<LabModelEntry> m_entries;
    QList<Files> m_files;
    QString m_activeModelId;
    AppSupportedLocale m_locale = AppSupportedLocale::en;
};

}  // namespace parlendo
