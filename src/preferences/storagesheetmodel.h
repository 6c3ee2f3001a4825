#pragma once

#include "core/scheduler.h"
#include "preferences/correctionmodelstoragelist.h"
#include "preferences/storagejob.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <set>

namespace parlendo {

class ASRSettings;

// The storage sheet: one row per cache category with its size, the selection, the clear with its
// confirmation, the completion banner (2.0 s) or, when something could not be cleared, a notice
// naming it until the selection changes, and the drill-down into the correction models. Measuring
// and clearing run in the app's StorageJob, so a dismissed sheet is never written to; the banner
// timer goes with the model. GUI thread only.
class StorageSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY stateChanged)
    Q_PROPERTY(bool isClearing READ isClearing NOTIFY stateChanged)
    Q_PROPERTY(bool showConfirmation READ showConfirmation NOTIFY stateChanged)
    Q_PROPERTY(bool clearCompleted READ clearCompleted NOTIFY stateChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    Q_PROPERTY(QString drillDownCategory READ drillDownCategory NOTIFY drillDownChanged)
    Q_PROPERTY(QString drillDownSizeText READ drillDownSizeText NOTIFY drillDownChanged)
    Q_PROPERTY(CorrectionModelStorageList *models READ models CONSTANT)
public:
    enum Role {
        CategoryRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        SymbolRole,
        TintRole,
        SelectedRole,
        HasDrillDownRole,
        SizeTextRole,
    };
    static constexpr std::chrono::milliseconds kBannerDuration{2000};

    StorageSheetModel(ASRSettings &settings, StorageJob &job, Scheduler &scheduler, QObject *parent = nullptr);
    ~StorageSheetModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Once per presentation: measures the sizes.
    Q_INVOKABLE void appear();
    // A row's click: opens the drill-down for the correction models, toggles the others.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void requestClear();
    Q_INVOKABLE void cancelClear();
    Q_INVOKABLE void confirmClear();
    Q_INVOKABLE void closeDrillDown();

    const std::set<CacheCategory> &selection() const { return m_selection; }
    bool allSelected() const { return m_selection.size() == kAllCacheCategories.size(); }
    bool canClear() const { return !m_selection.empty() && !m_isClearing; }
    bool isClearing() const { return m_isClearing; }
    bool showConfirmation() const { return m_showConfirmation; }
    bool clearCompleted() const { return m_clearCompleted; }
    const QList<CacheCategory> &failedCategories() const { return m_failed; }
    QString failureText() const;
    QString drillDownCategory() const;
    QString drillDownSizeText() const;
    const CacheSizes &sizes() const { return m_sizes; }
    CorrectionModelStorageList *models() { return &m_models; }

signals:
    void selectionChanged();
    void stateChanged();
    void drillDownChanged();
    void sizesChanged();

private:
    void measure();
    void setSelection(std::set<CacheCategory> selection);
    void finishClearing(const QList<CacheCategory> &failed);
    void hideBanner();
    AppSupportedLocale locale() const;

    ASRSettings &m_settings;
    StorageJob &m_job;
    Scheduler &m_scheduler;
    CorrectionModelStorageList m_models;
    std::set<CacheCategory> m_selection;
    CacheSizes m_sizes;
    QList<CacheCategory> m_failed;
    std::optional<CacheCategory> m_drillDown;
    std::optional<Scheduler::TaskId> m_bannerTimer;
    bool m_isClearing = false;
    bool m_showConfirmation = false;
    bool m_clearCompleted = false;
};

}  // namespace parlendo
