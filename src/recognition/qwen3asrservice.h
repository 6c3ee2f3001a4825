#pragma once

#include "core/enginethread.h"
#include "core/result.h"
#include "platform/audio/audiobuffer.h"
#include "recognition/resampling.h"
#include "recognition/sherpa/sherpahandles.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

class QNetworkAccessManager;

namespace parlendo {

class HubSnapshotDownload;

// The failures of the Qwen3-ASR engine; each Error's code is one of these names and its message
// the text shown to the user.
namespace Qwen3ASRError {
inline const QString kLoadFailed = QStringLiteral("loadFailed");
inline const QString kInferenceFailed = QStringLiteral("inferenceFailed");
inline const QString kModelNotDownloaded = QStringLiteral("modelNotDownloaded");
inline const QString kNotLoaded = QStringLiteral("notLoaded");
Error make(const QString &code, const QString &message = {});
}  // namespace Qwen3ASRError

// Qwen3-ASR through sherpa-onnx's offline Qwen3-ASR model: a conv front-end, an encoder and a
// decoder ONNX file and a "tokenizer" folder, downloaded from one hub repository into
// "<data>/huggingface/sherpa-onnx/<owner>_<name>". The repository, its file patterns and the
// model's prompt-plus-audio limit are build settings (see the .cpp).
//
// Public calls come from the GUI thread. Loading and generation run on the engine's own worker
// thread, one after another; answers come back to the GUI thread through the event loop. A long
// recording is cut into pieces that fit the model's limit (at the quietest moment near each cut)
// and their texts are joined, so nothing is cut off silently. A recognition given up on stops at
// the next piece, so the one after it need not wait for the whole recording.
class Qwen3ASRService : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(Result<QString> text)>;
    using DownloadProgress = std::function<void(qint64 completedFiles, qint64 totalFiles)>;
    using DownloadStatus = std::function<void(const QString &text)>;
    using DownloadDone = std::function<void(const Result<void> &result)>;

    struct Options {
        QString modelFolder;  // empty: the model folder under the data folder
        // Longest piece of audio handed to the model at once; 0: derived from its limit.
        double maxPieceSeconds = 0;
    };

    explicit Qwen3ASRService(QObject *parent = nullptr);
    explicit Qwen3ASRService(Options options, QObject *parent = nullptr);
    ~Qwen3ASRService() override;

    // The hint for a recognition-language identifier ("zh-HK" → "cantonese"); none for others.
    static std::optional<QString> languageHint(const QString &recognitionLanguageId);
    // The value of the stream's "language" option for a hint: the model writes language names
    // capitalised ("language Chinese").
    static QString streamLanguage(const QString &hint);
    // The file names in the model folder, in the order the config takes them.
    static QStringList modelFiles();
    static QString defaultModelFolder();
    // Whether every model file is in the folder.
    bool isModelDownloaded() const;

    // Renames a folder; the system's error, or none. A test stands in for the file system here.
    using FolderRename = std::function<std::error_code(const QString &from, const QString &to)>;
    // Moves a model from our own older cache folder into the model folder when only the old one
    // exists: a rename, else (the cache on another file system) a copy beside the model folder
    // renamed into place, then the old folder removed. A failure names the system's reason and
    // leaves the old folder. Never touches a folder outside the app's own (a shared hub cache stays
    // as it is).
    static void migrateModelCache(const QString &oldFolder, const FolderRename &rename = {});

    // Fetches the repository files matching the patterns; progress counts files.
    void downloadModel(DownloadProgress onProgress, DownloadStatus onStatus, DownloadDone onComplete);
    void cancelDownload();
    bool isDownloading() const;
    // Removes the model folder, and only it (a link to a folder goes as a link). A download under
    // way is cancelled first and the folder goes once it has ended, so no file it was writing
    // comes back. A failure to remove is ignored. A loaded model stays loaded.
    void deleteModel();

    void load(std::function<void(Result<void>)> done);
    void warmUp();
    void transcribe(std::vector<float> samples, std::optional<QString> hint, Done done);
    // A whole recording at its capture rate, resampled on the worker first; `resampled` hears the
    // outcome, and `done` is not called when it failed.
    void transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate, std::optional<QString> hint,
                             ResampledCallback resampled, Done done);
    void unload();
    bool isLoaded() const { return m_loaded; }
    // The recognitions not answered yet were given up on (their session timed out): none of them
    // answers any more, the running one stops before its next piece, and the queued ones are
    // skipped.
    void abandonRecognitions();

    // Sample counts of the pieces a recording of `total` samples is cut into (worker thread).
    static std::vector<size_t> pieceEnds(const std::vector<float> &samples, size_t maxPiece);

protected:
    // Worker thread, before piece `index` of a recognition (counted from 0) is decoded.
    virtual void pieceStarting(size_t index) { Q_UNUSED(index); }

private:
    void removeModelFolder() const;
    Result<void> ensureLoaded();
    // Nothing when the recognition was given up on before its last piece.
    std::optional<Result<QString>> recognise(const std::vector<float> &samples, const QString &language,
                                             quint64 recognition);
    // Worker thread: loads when needed and recognises; answers `done` on the owning thread unless
    // the recognition was given up on.
    void recogniseLoaded(const std::vector<float> &samples, const QString &language, quint64 recognition,
                         const Done &done);
    bool isAbandoned(quint64 recognition) const { return recognition <= m_abandonedThrough.load(); }
    size_t maxPieceSamples() const;

    const Options m_options;
    const QString m_folder;
    std::atomic<bool> m_loaded{false};
    quint64 m_started = 0;  // recognitions asked for; GUI thread
    std::atomic<quint64> m_abandonedThrough{0};
    SherpaRecognizerPtr m_recognizer;  // worker thread only
    QNetworkAccessManager *m_network;
    QPointer<HubSnapshotDownload> m_download;
    bool m_removeAfterDownload = false;
    EngineThread m_thread;  // last: joined before the recogniser goes
};

}  // namespace parlendo
