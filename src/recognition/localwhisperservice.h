#pragma once

#include "core/enginethread.h"
#include "core/result.h"
#include "hub/hubfiletransfer.h"
#include "platform/audio/audiobuffer.h"
#include "recognition/whispercontext.h"
#include "recognition/whispermodelcatalog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QNetworkAccessManager;

namespace parlendo {

// The errors handed to transcribe() and downloadModel() callbacks: domain "Whisper", code 0 to 2.
// Each Error's code is "Whisper.<n>" and its message the text to show.
namespace WhisperServiceError {
inline const QString kCode0 = QStringLiteral("Whisper.0");              // model not downloaded, invalid address
inline const QString kCode1 = QStringLiteral("Whisper.1");              // resampling failed
inline const QString kCode2 = QStringLiteral("Whisper.2");              // nothing recognised
inline const QString kCancelled = QStringLiteral("Whisper.cancelled");  // stopped by cancelTranscription()
Error make(int code, const QString &message);
}  // namespace WhisperServiceError

// Local speech recognition with Whisper models on whisper.cpp: the catalogue, the models folder
// ("<data>/models", files "ggml-<id>.bin"; lab models under "lab-<id>"), downloads, one model kept
// loaded, warm-up, unloading and the transcription of finished recordings.
//
// Public calls come from the thread that owns the object (the GUI thread) and never wait for the
// model: loading and recognition run on the service's worker thread, one after another, so a
// context is never used by two threads at once. Every callback is called on the owning thread.
// The loaded context is shared-owned: unloadModel() and a switch to another model return at once,
// and the context is freed on the worker once the recognition using it lets go.
class LocalWhisperService : public QObject {
    Q_OBJECT
public:
    using ModelInfo = WhisperModelInfo;
    using Log = std::function<void(const QString &line)>;
    using Completion = std::function<void(Result<QString> text)>;
    using ProgressCallback = std::function<void(double fraction)>;
    using CompleteCallback = std::function<void(Result<QString> storedPath)>;
    using ContextCallback = std::function<void(Result<std::shared_ptr<WhisperContext>> context)>;

    explicit LocalWhisperService(WhisperContextFactory factory = defaultWhisperContextFactory(),
                                 QObject *parent = nullptr);
    // Aborts a recognition under way (its completion is not called) and joins the worker.
    ~LocalWhisperService() override;

    static std::vector<ModelInfo> availableModels() { return whisperAvailableModels(); }
    // Created (with its parents) on every call; a failure to create goes unnoticed.
    static QString modelsDirectory();
    static QString modelPath(const QString &modelId);
    static bool isModelDownloaded(const QString &modelId);
    // Removes the file; failures are ignored. A loaded copy stays loaded.
    static void deleteModel(const QString &modelId);

    // Starts the download of one model and returns; progress (only when the size is known) and
    // the outcome (the stored file's path) arrive later. The file lands by rename once complete
    // and answered 2xx. An address or id that cannot be used completes at once with code 0. A
    // download of the same model already running is joined: both callers hear its reports. One
    // of another model is cancelled first, and its callers get the cancellation error.
    void downloadModel(const QString &modelId, ProgressCallback onProgress, CompleteCallback onComplete);
    // Stops the running download; neither of its callbacks is called afterwards.
    void cancelDownload();
    bool isDownloading() const { return m_download != nullptr; }

    // Loads the model ahead of the first recording when its file exists; the outcome is printed.
    void warmUpModel(const QString &modelId);
    // The loaded context of that model, loading it (and releasing another) when needed. A failed
    // load leaves the cache as it was.
    void getContext(const QString &modelId, ContextCallback done);
    void unloadModel();

    // Any thread.
    QString cachedModelId() const;

    // Recognises a finished recording at its capture rate; the worker resamples it to 16 kHz mono.
    // `completion` is called exactly once: before this returns for a missing model file (code 0)
    // or a recording that cannot be resampled at all (no buffers, no usable rate: code 1);
    // otherwise later, with the text, code 2 for an empty text, code 1 for a failed resampling, or
    // the load failure. `log` gets the session-log lines ("whisper-local: …").
    void transcribe(std::vector<AudioBuffer> buffers, const QString &modelId, const QString &languageCode,
                    double sampleRate, Log log, Completion completion);
    // Stops every recognition not answered yet (a time-out gave up on it): the worker checks before
    // each stage and inside the long ones (resampling, the spectrogram, whisper's passes), queued
    // ones do not start, and each completion answers kCancelled, so the next recognition starts at
    // once. Only a model load under way is finished: the next recognition wants it too.
    void cancelTranscription();

    // The stages of a recognition on the worker, in order.
    enum class Stage { resampling, loading, spectrogram, recognition };
    // Told, on the worker, as each stage of a recognition begins; for tests that act at a stage.
    // Set before the first transcribe().
    void setStageObserver(std::function<void(Stage)> observer) { m_stageObserver = std::move(observer); }

private:
    struct Cache {
        std::shared_ptr<WhisperContext> context;
        QString modelId;
    };

    // Worker thread.
    Result<std::shared_ptr<WhisperContext>> contextFor(const QString &modelId);
    // Hands the work to the owning thread, unless the service is gone by then.
    void deliver(std::function<void()> work);
    void timing(const QElapsedTimer &started, const QString &message) const;
    void finishDownload();
    struct DownloadListener {
        ProgressCallback onProgress;
        CompleteCallback onComplete;
    };

    void reachStage(Stage stage) const;

    const WhisperContextFactory m_factory;
    std::function<void(Stage)> m_stageObserver;
    mutable std::mutex m_mutex;  // guards m_cache; never held across a library call
    Cache m_cache;
    std::atomic<bool> m_abort{false};
    std::vector<std::weak_ptr<std::atomic<bool>>> m_transcriptions;  // cancel flags of those not answered
    QNetworkAccessManager *m_network = nullptr;
    QPointer<HubFileTransfer> m_download;
    QString m_downloadModelId;
    std::vector<DownloadListener> m_downloadListeners;
    EngineThread m_thread;  // last: joined before the fields above go
};

}  // namespace parlendo
