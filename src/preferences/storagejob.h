#pragma once

#include "preferences/storagefolders.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <set>

namespace parlendo {

class ASRSettings;
class HistoryStore;
class UsageMetricsStore;

// Catalogue id to the bytes of that correction model's files; models of 0 bytes have none.
using ModelSizes = QMap<QString, qint64>;

// Where tests step in: the folder measurement and the removal of one entry (pool thread).
struct StorageJobSeams {
    std::function<CacheSizes(const StorageFolders &)> measure = &measureFolders;
    RemoveEntry remove = &removeEntry;
};

// Measures and clears what the storage sheet shows. The app owns the job, so work a sheet started
// runs to its end after the sheet is gone; results reach a sheet only while it still lives.
//
// Folder paths are taken on the GUI thread; measuring and removing files runs on the job's own
// pool. Service, settings, history and counter steps run on the GUI thread, one category after
// another in the order of the sheet's rows. Public calls and every callback: GUI thread.
class StorageJob : public QObject {
    Q_OBJECT
public:
    struct Services {
        ASRSettings &settings;
        HistoryStore &history;
        UsageMetricsStore &usage;
        std::function<void()> unloadCorrectionModel;  // the correction service's unload
        std::function<StorageFolders()> folders = &StorageFolders::fromOwners;
    };
    using Seams = StorageJobSeams;

    using SizesDone = std::function<void(const CacheSizes &)>;
    using ModelSizesDone = std::function<void(const ModelSizes &)>;
    using ClearDone = std::function<void(const QList<CacheCategory> &failed)>;

    explicit StorageJob(Services services, Seams seams = {}, QObject *parent = nullptr);
    // Waits for pool work under way; its results are dropped.
    ~StorageJob() override;

    // Measures the model folders. `done` runs while `receiver` lives and only when no
    // measurement was started after this one, so an older run never overwrites a newer one.
    void measure(QObject *receiver, SizesDone done);
    // Measures every catalogue correction model (GGUF file plus MLX folder); same rules.
    void measureModels(QObject *receiver, ModelSizesDone done);

    // Clears the categories, then calls `done` with those that are not cleared: what they should
    // remove is still there, or the history store refused. The job finishes without a receiver.
    void clear(const std::set<CacheCategory> &categories, QObject *receiver, ClearDone done);

    // Deletes one correction model in both forms. The model in use is unloaded first and
    // correction switched off; its id stays chosen. GUI thread, at once.
    void deleteCorrectionModel(const QString &id);

    // The sizes of every catalogue model in the folder. Any thread.
    static ModelSizes measureModelFolder(const QString &correctionFolder);

signals:
    // After every clear, whether or not a sheet is still there to hear it.
    void clearFinished(const QList<CacheCategory> &failed);
    // After every measurement run of either kind, the stale ones included.
    void measurementFinished();

private:
    struct ClearRun;
    void clearNext(const std::shared_ptr<ClearRun> &run);
    // Clears the correction service's hold on its model: unload, then correction off.
    void releaseCorrectionModel();
    std::function<bool()> folderWork(CacheCategory category, const StorageFolders &folders) const;
    // Runs `work` on the pool and `then` with its result on the GUI thread.
    template <typename Result>
    void onPool(std::function<Result()> work, std::function<void(Result)> then);

    Services m_services;
    Seams m_seams;
    QThreadPool m_pool;
    quint64 m_measureSerial = 0;
    quint64 m_modelMeasureSerial = 0;
};

}  // namespace parlendo
