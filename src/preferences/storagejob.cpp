/*
 * Measures and clears the model folders on a thread pool and clears history and counters directly.
 * onPool() runs the work on the pool and posts its result back to this object's thread, where the
 * callback uses the services; the work itself gets copies of paths and functions. A measurement is
 * delivered only if no newer one of its kind has begun and its receiver still exists. A clear
 * takes its categories one after another, handing a shared record from step to step.
 */
#include "preferences/storagejob.h"

#include "correction/correctionmodelstorage.h"
#include "dashboard/usagemetricsstore.h"
#include "recognition/offlinerecognizerservice.h"
#include "settings/asrsettings.h"
#include "settings/correctionmodelinfo.h"
#include "settings/historystore.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace parlendo {

// The state of one clear, held by a shared pointer because its queued callbacks outlive the call
// to clear().
struct StorageJob::ClearRun {
    QList<CacheCategory> pending;
    QList<CacheCategory> failed;
    StorageFolders folders;
    QPointer<QObject> receiver;
    ClearDone done;
};

StorageJob::StorageJob(Services services, Seams seams, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_seams(std::move(seams))
{}

// Running work posts its result through `this`, so it must end before the object goes. Results
// still queued are dropped with the object, and their callbacks do not run.
StorageJob::~StorageJob() { m_pool.waitForDone(); }

template <typename Result>
void StorageJob::onPool(std::function<Result()> work, std::function<void(Result)> then)
{
    m_pool.start([this, work = std::move(work), then = std::move(then)] {
        Result result = work();
        QMetaObject::invokeMethod(
            this, [then, result = std::move(result)] { then(result); }, Qt::QueuedConnection);
    });
}

void StorageJob::measure(QObject *receiver, SizesDone done)
{
    // If a second call raises the serial from 1 to 2 while the first still measures, the first
    // result finds 1 != 2 and is dropped. measurementFinished() is emitted for both.
    const quint64 serial = ++m_measureSerial;
    const StorageFolders folders = m_services.folders();
    onPool<CacheSizes>([measure = m_seams.measure, folders] { return measure(folders); },
                       [this, serial, target = QPointer<QObject>(receiver), done](CacheSizes sizes) {
                           if (serial == m_measureSerial && target)
                               done(sizes);
                           emit measurementFinished();
                       });
}

void StorageJob::measureModels(QObject *receiver, ModelSizesDone done)
{
    // A counter of its own, so that measuring the folders does not make a running model
    // measurement stale.
    const quint64 serial = ++m_modelMeasureSerial;
    const QString folder = m_services.folders().correction;
    onPool<ModelSizes>([folder] { return measureModelFolder(folder); },
                       [this, serial, target = QPointer<QObject>(receiver), done](ModelSizes sizes) {
                           if (serial == m_modelMeasureSerial && target)
                               done(sizes);
                           emit measurementFinished();
                       });
}

ModelSizes StorageJob::measureModelFolder(const QString &correctionFolder)
{
    const QDir dir(correctionFolder);
    ModelSizes sizes;
    for (const CorrectionModelInfo &model : CorrectionModelInfo::availableModels()) {
        const QFileInfo gguf(dir.filePath(model.id + QStringLiteral(".gguf")));
        // A 400-byte .gguf file and 100 bytes in the "mlx-" folder give 500. A linked file counts
        // as 0, and a model with a total of 0 gets no entry.
        qint64 total = gguf.isFile() && !gguf.isSymLink() ? gguf.size() : 0;
        total += folderBytes(dir.filePath(QStringLiteral("mlx-") + model.id)).value_or(0);
        if (total != 0)
            sizes.insert(model.id, total);
    }
    return sizes;
}

void StorageJob::clear(const std::set<CacheCategory> &categories, QObject *receiver, ClearDone done)
{
    auto run = std::make_shared<ClearRun>();
    run->pending = QList<CacheCategory>(categories.begin(), categories.end());
    run->folders = m_services.folders();
    run->receiver = receiver;
    run->done = std::move(done);
    clearNext(run);
}

void StorageJob::clearNext(const std::shared_ptr<ClearRun> &run)
{
    while (!run->pending.isEmpty()) {
        const CacheCategory category = run->pending.takeFirst();
        // `continue` goes on to the next category at once, since that work is done here; `break`
        // leads to the pool work below the switch.
        switch (category) {
        case CacheCategory::historyRecords:
            if (!m_services.history.removeAll())
                run->failed << category;
            continue;
        case CacheCategory::usageMetrics:
            m_services.usage.reset();
            continue;
        case CacheCategory::correctionModels:
            // Comes before the folder work is queued, so the model is asked to unload before its
            // files are removed.
            releaseCorrectionModel();
            break;
        default:
            break;
        }
        // The loop stops here and the callback takes it up again, so folders are cleared one at a
        // time and `failed` is touched on this object's thread only.
        onPool<bool>(folderWork(category, run->folders), [this, run, category](bool cleared) {
            if (!cleared)
                run->failed << category;
            clearNext(run);
        });
        return;
    }
    // A receiver that has gone loses its callback, but the signal is still emitted.
    if (run->receiver)
        run->done(run->failed);
    emit clearFinished(run->failed);
}

void StorageJob::releaseCorrectionModel()
{
    if (m_services.unloadCorrectionModel)
        m_services.unloadCorrectionModel();
    m_services.settings.setCorrectionBackend(CorrectionBackend::disabled);
}

std::function<bool()> StorageJob::folderWork(CacheCategory category, const StorageFolders &folders) const
{
    // Copied so that the returned work can run on the pool without reading this object's members.
    const RemoveEntry remove = m_seams.remove;
    // Removes the entries that exist and answers whether none is left.
    auto removeAll = [remove](const QStringList &paths) {
        return [remove, paths] {
            bool cleared = true;
            for (const QString &path : paths) {
                if (entryExists(path))
                    remove(path);
                // The path is checked again instead of trusting the answer of `remove`; one that
                // was missing from the start counts as cleared. A failure does not stop the loop.
                cleared = cleared && !entryExists(path);
            }
            return cleared;
        };
    };
    switch (category) {
    case CacheCategory::whisperModels:
    case CacheCategory::correctionModels:
        return [remove, folder = folders.folder(category)] { return clearDirectoryContents(folder, remove); };
    case CacheCategory::senseVoiceModel:
    case CacheCategory::paraformerModel: {
        const QDir dir(folders.folder(category));
        QStringList files;
        // Only the named model files go; anything else in the folder stays.
        for (const QString &name : OfflineRecognizerService::modelFileNames())
            files << dir.filePath(name);
        return removeAll(files);
    }
    case CacheCategory::punctuationModel:
        return removeAll({folders.punctuationModel});
    case CacheCategory::qwen3ASRModel:
        return removeAll({folders.qwen3ASR});
    case CacheCategory::historyRecords:
    case CacheCategory::usageMetrics:
        break;
    }
    return [] { return true; };
}

void StorageJob::deleteCorrectionModel(const QString &id)
{
    // Deleting a model that is not the chosen one leaves the correction setting and the loaded
    // model alone.
    if (m_services.settings.correctionModelId() == id)
        releaseCorrectionModel();
    deleteGGUFModel(id);
    deleteMLXModel(id);
}

}  // namespace parlendo
