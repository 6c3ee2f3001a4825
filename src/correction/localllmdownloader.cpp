/*
 * Downloads correction models through two downloaders: one fetches a single GGUF file, the other a
 * filtered set of repository files into a folder. Each handles one download at a time, held in a
 * shared run whose listeners grow when the same model is requested again. Transfer signals become
 * progress reports and one final result, all queued on the downloader's event loop. finish()
 * detaches the run before queuing the result, so a callback can start the next download.
 * Cancelling differs: the GGUF side drops its listeners silently, while the MLX side still ends
 * through finish().
 */
#include "correction/localllmdownloader.h"

#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "hub/hubfiletransfer.h"
#include "hub/hubsnapshotdownload.h"
#include "hub/modelhubclient.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>

namespace parlendo {

namespace {

Error busyError()
{
    return Error::make(QString::fromLatin1(kDownloadBusyErrorCode), {}, QStringLiteral("另一个模型正在下载"));
}

Error invalidModelError(const QString &id)
{
    return CorrectionError::inferenceFailed(QStringLiteral("无效的模型：") + id).toError();
}

// A GGUF file starts with its magic; anything else (an error page, a login page) is no model.
Result<void> checkGGUFMagic(const QString &path)
{
    QFile file(path);
    // A file shorter than four bytes fails here too, since read() then returns less than the
    // magic.
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != "GGUF")
        return CorrectionError::inferenceFailed(QStringLiteral("下载的文件不是 GGUF 模型：")
                                                + QFileInfo(path).fileName().chopped(5))
            .toError();
    return {};
}

// The failures of the MLX download as the correction service reports them.
Error mlxError(const Error &error)
{
    // Errors with other codes pass through unchanged, so the caller can still tell them apart by
    // code.
    if (error.code == HubError::kListing || error.code == HubError::kHttp || error.code == HubError::kInvalidPath)
        return CorrectionError::inferenceFailed(error.message).toError();
    return error;
}

template <typename Listeners, typename Value>
void deliver(QObject *context, const Listeners &listeners, const Value &value)
{
    // The queued call owns copies of the listeners and the value, so the run may be gone by the
    // time it executes. It also means that a callback does not run inside the start() or
    // download() call that caused it.
    QMetaObject::invokeMethod(
        context,
        [listeners, value] {
            for (const auto &listener : listeners)
                if (listener.second)
                    listener.second(value);
        },
        Qt::QueuedConnection);
}

template <typename Run>
void deliverProgress(QObject *context, const std::shared_ptr<Run> &run, double fraction)
{
    // Unlike deliver(), this shares the run and reads its listeners only when the call executes.
    // Listeners that joined in the meantime are included, and a list cleared by a cancel gets
    // nothing.
    QMetaObject::invokeMethod(
        context,
        [run, fraction] {
            // A copy: a caller may join the download from inside its report.
            const auto listeners = run->listeners;
            for (const auto &listener : listeners)
                if (listener.first)
                    listener.first(fraction);
        },
        Qt::QueuedConnection);
}

// A download of the model already running takes the new listener along; any other is refused.
// True when the request was answered that way.
template <typename Run, typename Progress, typename Complete>
bool joinOrRefuse(QObject *context, Run *running, const QString &modelId, Progress &onProgress, Complete &onComplete)
{
    // With no run, both callbacks are left unmoved, because the caller then stores them in a new
    // one.
    if (!running)
        return false;
    if (running->modelId == modelId)
        running->listeners.emplace_back(std::move(onProgress), std::move(onComplete));
    else
        deliver(context, std::vector{std::pair{Progress(), onComplete}}, Result<QString>(busyError()));
    // A joined listener gets the reports still to come and the shared result. A refused one gets
    // only the busy error, and the running download is not disturbed.
    return true;
}

}  // namespace

GGUFModelDownloader::GGUFModelDownloader(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{}

GGUFModelDownloader::~GGUFModelDownloader() = default;

GGUFModelDownloader &GGUFModelDownloader::shared()
{
    // Created on first use and never deleted, so its destructor does not run during static
    // teardown at exit. The object belongs to the thread that makes the first call.
    static auto *instance = new GGUFModelDownloader;
    return *instance;
}

void GGUFModelDownloader::start(const CorrectionModelInfo &model, ProgressCallback onProgress,
                                CompleteCallback onComplete)
{
    if (joinOrRefuse(this, m_run.get(), model.id, onProgress, onComplete))
        return;
    const QString destination = ggufModelPath(model.id);
    const std::optional<QUrl> url = model.ggufDownloadURL();
    // Checked before a run exists: an invalid model gets its error through the queue, started is
    // not emitted, and the downloader stays free.
    if (destination.isEmpty() || !url) {
        deliver(this, std::vector{std::pair{ProgressCallback(), onComplete}},
                Result<QString>(invalidModelError(model.id)));
        return;
    }
    // The run is in place before started is emitted, so a slot that requests the same model joins
    // it instead of beginning a second transfer.
    m_run = std::make_shared<Run>(Run{model.id, destination, {}});
    m_run->listeners.emplace_back(std::move(onProgress), std::move(onComplete));
    emit started(model.id);
    m_transfer = new HubFileTransfer(*m_network, *url, destination, {{}, checkGGUFMagic}, this);
    connect(m_transfer, &HubFileTransfer::progress, this, [this, run = m_run](qint64 received, qint64 total) {
        // Without a known total there is no fraction to report, and zero would be a divisor.
        // Otherwise 300 of 1200 bytes gives 0.25.
        if (total < 1)
            return;
        deliverProgress(this, run, double(received) / double(total));
    });
    connect(m_transfer, &HubFileTransfer::finished, this, &GGUFModelDownloader::finish);
    m_transfer->start();
}

void GGUFModelDownloader::finish(const Result<void> &result)
{
    const std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    // This runs inside the transfer's own finished signal, so the object may be destroyed only
    // after control returns to the event loop.
    m_transfer->deleteLater();
    m_transfer = nullptr;
    deliver(this, run->listeners, result ? Result<QString>(run->destination) : Result<QString>(result.error()));
}

void GGUFModelDownloader::cancel()
{
    if (!m_run)
        return;
    // The callbacks go with the run: a cancelled download reports nothing.
    m_run->listeners.clear();
    // Queued progress reports and the progress connection hold references of their own. Releasing
    // this one would not silence them; the emptied list does.
    m_run = nullptr;
    if (m_transfer) {
        // Disconnecting comes first, so a finished signal raised by the cancel cannot reach
        // finish(), which needs a run to be present.
        m_transfer->disconnect(this);
        m_transfer->cancel();
        m_transfer->deleteLater();
        m_transfer = nullptr;
    }
}

MLXModelDownloader::MLXModelDownloader(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

MLXModelDownloader::~MLXModelDownloader() = default;

MLXModelDownloader &MLXModelDownloader::shared()
{
    static auto *instance = new MLXModelDownloader;
    return *instance;
}

bool MLXModelDownloader::isKeptFile(const QString &name)
{
    const QString lastComponent = name.section(QLatin1Char('/'), -1);
    // Without a dot, section() would return the whole name as its extension, and a file called
    // just "json" would be kept. Only the last component counts: "v1.0/LICENSE" is refused and
    // "sub/tokenizer.model" kept. The comparison is case-sensitive, so "A.JSON" is refused.
    if (!lastComponent.contains(QLatin1Char('.')))
        return false;
    const QString extension = lastComponent.section(QLatin1Char('.'), -1);
    return extension == QLatin1String("json") || extension == QLatin1String("safetensors")
           || extension == QLatin1String("model") || extension == QLatin1String("txt");
}

void MLXModelDownloader::download(const CorrectionModelInfo &model, ProgressCallback onProgress,
                                  CompleteCallback onComplete)
{
    if (joinOrRefuse(this, m_run.get(), model.id, onProgress, onComplete))
        return;
    const QString folder = mlxModelPath(model.id);
    if (folder.isEmpty()) {
        deliver(this, std::vector{std::pair{ProgressCallback(), onComplete}},
                Result<QString>(invalidModelError(model.id)));
        return;
    }
    m_run = std::make_shared<Run>(Run{model.id, folder, {}});
    m_run->listeners.emplace_back(std::move(onProgress), std::move(onComplete));
    // The visible state is reset before the snapshot starts, since finish() leaves the previous
    // progress and status text standing.
    setDownloading(true);
    setProgress(0);
    setStatusText(QStringLiteral("获取文件列表..."));

    m_snapshot = new HubSnapshotDownload(*m_network,
                                         {model.mlxRepoId(),
                                          folder,
                                          &MLXModelDownloader::isKeptFile,
                                          QStringLiteral("config.json"),
                                          {},
                                          // What makes the folder count as present.
                                          {QStringLiteral("config.json")}},
                                         this);
    connect(m_snapshot, &HubSnapshotDownload::fileStarted, this, [this](const QString &name, int, int) {
        setStatusText(QStringLiteral("下载 ") + name + QStringLiteral("..."));
    });
    connect(m_snapshot, &HubSnapshotDownload::fileStored, this,
            [this, run = m_run](const QString &, int index, int count) {
                // Progress counts files, not bytes: storing index 1 of 4 gives 0.5 whatever the
                // sizes. The property changes at once, while the listeners hear of it through the
                // queue.
                const double fraction = double(index + 1) / double(count);
                setProgress(fraction);
                deliverProgress(this, run, fraction);
            });
    connect(m_snapshot, &HubSnapshotDownload::finished, this, &MLXModelDownloader::finish);
    m_snapshot->start();
}

void MLXModelDownloader::finish(const Result<void> &result)
{
    const std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    m_snapshot->deleteLater();
    m_snapshot = nullptr;
    // Cleared before the result is queued, so observers of the property learn of the end before
    // the completion callbacks run.
    setDownloading(false);
    deliver(this, run->listeners, result ? Result<QString>(run->folder) : Result<QString>(mlxError(result.error())));
}

void MLXModelDownloader::cancel()
{
    // The snapshot ends through finish() with its cancellation error.
    if (m_snapshot)
        m_snapshot->cancel();
}

void MLXModelDownloader::setDownloading(bool downloading)
{
    if (m_isDownloading == downloading)
        return;
    m_isDownloading = downloading;
    emit isDownloadingChanged();
}

void MLXModelDownloader::setProgress(double progress)
{
    // Signals are sent only for a real change. The comparison is exact, so even a tiny difference
    // is announced.
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void MLXModelDownloader::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

}  // namespace parlendo
