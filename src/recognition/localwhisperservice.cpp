/*
 * Recognises recordings with a whisper model on one worker thread, and downloads, caches and
 * deletes model files. Jobs on the worker run in order, so loading and recognition never overlap,
 * and their answers return to the service's thread through deliver(). The single cached context is
 * shared between threads under m_mutex; the download state and the list of cancel flags have no
 * lock and belong to the service's thread. A transcription goes through resampling, loading,
 * spectrogram and recognition, asking before each whether it should stop. One download runs at a
 * time, and callers wanting the same model join it.
 */
#include "recognition/localwhisperservice.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "core/paths.h"
#include "hub/hubfiletransfer.h"
#include "recognition/resampling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QUrl>

namespace parlendo {

namespace {

const QString kTag = QStringLiteral("[ParlendoAi][Whisper] ");

bool onOwningThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

Error WhisperServiceError::make(int code, const QString &message)
{
    // Code 2, for example, gives the identifier "Whisper.2".
    return Error::make(QStringLiteral("Whisper.%1").arg(code), message, message);
}

LocalWhisperService::LocalWhisperService(WhisperContextFactory factory, QObject *parent)
    : QObject(parent),
      m_factory(std::move(factory)),
      // A recognition under way stops at its next check instead of holding up the exit.
      m_thread(QStringLiteral("Whisper"), [this] { m_abort = true; })
{}

// Forgets the listeners before the transfer is stopped, so no download callback runs during
// destruction.
LocalWhisperService::~LocalWhisperService() { cancelDownload(); }

QString LocalWhisperService::modelsDirectory()
{
    const QString path = AppPaths::dataDir() + QStringLiteral("/models");
    // Creates the folder when it is missing and succeeds when it exists, so a path from here can
    // be written to directly.
    QDir().mkpath(path);
    return path;
}

QString LocalWhisperService::modelPath(const QString &modelId)
{
    // The id "base" gives "ggml-base.bin". It is not validated here; the methods that test for,
    // delete or download a file do that themselves.
    return modelsDirectory() + QStringLiteral("/ggml-") + modelId + QStringLiteral(".bin");
}

bool LocalWhisperService::isModelDownloaded(const QString &modelId)
{
    return isValidWhisperModelId(modelId) && QFile::exists(modelPath(modelId));
}

void LocalWhisperService::deleteModel(const QString &modelId)
{
    // Removes only the file: a context already loaded from it stays cached until unloadModel() or
    // another model replaces it.
    if (isValidWhisperModelId(modelId))
        QFile::remove(modelPath(modelId));
}

QString LocalWhisperService::cachedModelId() const
{
    std::lock_guard lock(m_mutex);
    return m_cache.modelId;
}

void LocalWhisperService::deliver(std::function<void()> work)
{
    // Dropped by Qt when the service is deleted before the event is handled.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void LocalWhisperService::timing(const QElapsedTimer &started, const QString &message) const
{
    // 1,234,000,000 ns is printed as "+1.234s ".
    printLine(kTag + QString::asprintf("+%.3fs ", double(started.nsecsElapsed()) / 1e9) + message);
}

// ---- Model cache ----

// Worker thread.
Result<std::shared_ptr<WhisperContext>> LocalWhisperService::contextFor(const QString &modelId)
{
    {
        // The lock covers the lookup but not the load below, so cachedModelId() does not wait for
        // a model to load. Two loads cannot race, because contextFor() runs only on the worker.
        std::lock_guard lock(m_mutex);
        if (m_cache.context && m_cache.modelId == modelId)
            return m_cache.context;
    }
    Result<std::shared_ptr<WhisperContext>> created = WhisperContext::createContext(modelPath(modelId), m_factory);
    // A failed load leaves the previous model and its id in the cache.
    if (!created)
        return created;
    std::shared_ptr<WhisperContext> previous;
    {
        std::lock_guard lock(m_mutex);
        // Until this swap the old model is still held, so both can be in memory while the new one
        // loads.
        previous = std::exchange(m_cache.context, created.value());
        m_cache.modelId = modelId;
    }
    // `previous` goes here, on the worker, unless a caller still holds it.
    return created;
}

void LocalWhisperService::getContext(const QString &modelId, ContextCallback done)
{
    m_thread.post([this, modelId, done = std::move(done)] {
        Result<std::shared_ptr<WhisperContext>> context = contextFor(modelId);
        deliver([done, context = std::move(context)] { done(context); });
    });
}

void LocalWhisperService::warmUpModel(const QString &modelId)
{
    // A missing model is passed over silently. Otherwise the load only fills the cache, so that a
    // later transcribe() finds the context ready.
    if (!isModelDownloaded(modelId))
        return;
    m_thread.post([this, modelId] {
        const Result<std::shared_ptr<WhisperContext>> context = contextFor(modelId);
        if (context)
            printLine(kTag + QStringLiteral("模型预热成功: ") + modelId);
        else
            printLine(kTag + QStringLiteral("模型预热失败: ") + context.error().message);
    });
}

void LocalWhisperService::unloadModel()
{
    std::shared_ptr<WhisperContext> released;
    {
        std::lock_guard lock(m_mutex);
        // Context and id are cleared under one lock, so no reader sees an id without its model. A
        // recognition that starts later loads the model again.
        released = std::exchange(m_cache.context, nullptr);
        m_cache.modelId.clear();
    }
    printLine(kTag + QStringLiteral("模型已从内存卸载"));
    // Freeing a model takes a moment: let the worker do it, after the recognition that may still
    // hold it.
    if (released)
        m_thread.post([released = std::move(released)]() mutable { released.reset(); });
}

// ---- Transcription ----

void LocalWhisperService::transcribe(std::vector<AudioBuffer> buffers, const QString &modelId,
                                     const QString &languageCode, double sampleRate, Log log, Completion completion)
{
    // Copied into the job, so the worker's times count from this call and include the wait in the
    // queue.
    QElapsedTimer started;
    started.start();
    const QString path = modelPath(modelId);
    timing(started, QStringLiteral("transcribe 入口 modelId=") + modelId + QStringLiteral(" path=") + path
                        + QStringLiteral(" thread=")
                        + (onOwningThread() ? QStringLiteral("main") : QStringLiteral("bg")));
    // This refusal and the next one call `completion` before transcribe() returns; all later
    // answers are queued through deliver().
    if (!isModelDownloaded(modelId)) {
        completion(WhisperServiceError::make(0, QStringLiteral("模型未下载: ") + modelId));
        return;
    }

    log(QStringLiteral("whisper-local: 重采样 %1 buffers (%2Hz → 16kHz)").arg(buffers.size()).arg(qint64(sampleRate)));
    if (!canResample(buffers, sampleRate)) {
        completion(WhisperServiceError::make(1, QStringLiteral("音频重采样失败")));
        return;
    }

    // The list holds weak pointers, while the job and its completion own the flag. Those of
    // finished recognitions have expired and are removed here, or the list would grow with every
    // call.
    std::erase_if(m_transcriptions, [](const auto &flag) { return flag.expired(); });
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_transcriptions.push_back(cancelled);
    // Decided on this thread, so a cancel always wins over an answer not yet handed over.
    completion = [cancelled, completion = std::move(completion)](Result<QString> result) {
        if (cancelled->load())
            return completion(Error::make(WhisperServiceError::kCancelled, {}, QStringLiteral("识别已取消")));
        completion(std::move(result));
    };

    m_thread.post([this, started, modelId, languageCode, buffers = std::move(buffers), sampleRate, log = std::move(log),
                   completion = std::move(completion), cancelled] {
        // Either the whole service is stopping or this one recognition was cancelled. The same
        // poll goes into the long stages, so they can end midway.
        const std::function<bool()> stopped = [this, cancelled] { return m_abort || cancelled->load(); };
        // Checked before each stage: a recognition given up on goes no further.
        const auto hasStopped = [&] {
            if (!stopped())
                return false;
            // Only a set cancel flag leads to this answer, so the wrapper above replaces the empty
            // text with the kCancelled error.
            if (!m_abort)  // a service going away answers nobody
                deliver([completion] { completion(QString()); });
            return true;
        };
        if (hasStopped())
            return;
        reachStage(Stage::resampling);
        const std::optional<std::vector<float>> samples = resampleTo16kMono(buffers, sampleRate, stopped);
        // Asked before the samples are looked at, so a cancelled resampling is not reported as a
        // failed one.
        if (hasStopped())
            return;
        if (!samples) {
            deliver([completion] { completion(WhisperServiceError::make(1, QStringLiteral("音频重采样失败"))); });
            return;
        }
        // The length is the count divided by 16000 samples a second: 40000 samples are logged as
        // 2.5 s.
        deliver([log, count = samples->size()] {
            log(QStringLiteral("whisper-local: %1 samples (%2s), 准备模型...")
                    .arg(count)
                    .arg(QString::number(double(count) / 16000.0, 'f', 1)));
        });
        if (hasStopped())
            return;
        reachStage(Stage::loading);
        // Loading takes no poll, so a cancel during it takes effect at the check that follows.
        const Result<std::shared_ptr<WhisperContext>> context = contextFor(modelId);
        if (!context) {
            deliver([log, completion, error = context.error()] {
                log(QStringLiteral("whisper-local: 加载模型失败 ") + WhisperError::defaultDescription(error));
                completion(error);
            });
            return;
        }
        if (hasStopped())
            return;
        timing(started, QStringLiteral("获取 context 成功，开始 fullTranscribe"));
        // Held until the recognition ends, whatever the cache does meanwhile.
        const std::shared_ptr<WhisperContext> held = context.value();
        reachStage(Stage::spectrogram);
        const std::optional<WhisperMel> mel = held->spectrogram(*samples, stopped);
        if (hasStopped())
            return;
        reachStage(Stage::recognition);
        // A missing spectrogram does not end the recognition: null is passed along with the
        // samples.
        held->recognize(*samples, mel ? &*mel : nullptr, languageCode, stopped);
        if (hasStopped())
            return;
        // Reads what recognize() left in the context, so no other recognition may use that context
        // in between; the single worker ensures this.
        const QString text = held->transcription();
        deliver([log, completion, text] {
            log(QStringLiteral("whisper-local: 结果 '") + graphemePrefix(text, 50) + QStringLiteral("'"));
            // An empty text is answered with error 2, not as a success. The log shows at most the
            // first 50 graphemes, while the caller gets the full text.
            if (text.isEmpty())
                completion(WhisperServiceError::make(2, QStringLiteral("未识别到语音")));
            else
                completion(text);
        });
    });
}

void LocalWhisperService::reachStage(Stage stage) const
{
    // Called on the worker just before the stage begins, so the observer must not assume the
    // service's thread.
    if (m_stageObserver)
        m_stageObserver(stage);
}

void LocalWhisperService::cancelTranscription()
{
    // Only raises the flags: the worker stops at its next check, and each completion still runs
    // later, with the cancelled error. Expired entries belong to recognitions already answered.
    for (const auto &weak : std::exchange(m_transcriptions, {})) {
        if (const auto flag = weak.lock())
            flag->store(true);
    }
}

// ---- Downloads ----

void LocalWhisperService::downloadModel(const QString &modelId, ProgressCallback onProgress,
                                        CompleteCallback onComplete)
{
    const Error invalid = WhisperServiceError::make(0, QStringLiteral("无效的下载地址"));
    const QUrl url(whisperDownloadAddress(modelId), QUrl::StrictMode);
    // The id becomes a file name: one that could leave the models folder is refused like a bad
    // address.
    if (!isValidWhisperModelId(modelId) || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        if (onComplete)
            onComplete(invalid);
        return;
    }
    // Joins the running transfer instead of starting a second one to the same file. The new
    // listener hears progress from the next report on.
    if (m_download && m_downloadModelId == modelId) {
        m_downloadListeners.push_back({std::move(onProgress), std::move(onComplete)});
        return;
    }
    if (m_download) {
        // Copied first, because cancelDownload() empties the list without answering anyone. The
        // answers are queued, so they run after the new download is in place.
        const std::vector<DownloadListener> replaced = m_downloadListeners;
        cancelDownload();
        deliver([replaced] {
            for (const DownloadListener &listener : replaced)
                if (listener.onComplete)
                    listener.onComplete(hubCancelledError());
        });
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);

    const QString destination = modelPath(modelId);
    auto *transfer = new HubFileTransfer(*m_network, url, destination, {}, this);
    // Set before start(), because both handlers compare it with their own transfer to recognise
    // reports from a replaced one.
    m_download = transfer;
    m_downloadModelId = modelId;
    m_downloadListeners = {{std::move(onProgress), std::move(onComplete)}};
    connect(transfer, &HubFileTransfer::progress, this, [this, transfer](qint64 received, qint64 total) {
        // Reports without a known size are dropped. A copy: a caller may join from inside one.
        if (m_download != transfer || total <= 0)
            return;
        const std::vector<DownloadListener> listeners = m_downloadListeners;
        for (const DownloadListener &listener : listeners)
            if (listener.onProgress)
                listener.onProgress(double(received) / double(total));
    });
    connect(transfer, &HubFileTransfer::finished, this, [this, transfer, destination](const Result<void> &result) {
        // Deletion is deferred because the transfer is still emitting this signal.
        transfer->deleteLater();
        if (m_download != transfer)
            return;  // cancelled or replaced: its callbacks were dropped then
        // The listeners are taken out and the state reset before any callback runs, so that an
        // onComplete asking for the same model starts a new download and does not join the
        // finished one.
        const std::vector<DownloadListener> listeners = std::move(m_downloadListeners);
        finishDownload();
        for (const DownloadListener &listener : listeners)
            if (listener.onComplete)
                listener.onComplete(result ? Result<QString>(destination) : Result<QString>(result.error()));
    });
    transfer->start();
}

void LocalWhisperService::finishDownload()
{
    // Only forgets the transfer; its finished handler schedules the deletion.
    m_download = nullptr;
    m_downloadModelId.clear();
    m_downloadListeners.clear();
}

void LocalWhisperService::cancelDownload()
{
    // m_download is cleared before cancel(), so a finished signal caused by it fails the handler's
    // comparison and calls no listener.
    QPointer<HubFileTransfer> transfer = m_download;
    finishDownload();
    if (transfer)
        transfer->cancel();
}

}  // namespace parlendo
