#pragma once

#include "core/result.h"
#include "hub/downloadfailure.h"
#include "settings/correctionmodelinfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace parlendo {

class HubFileTransfer;
class HubSnapshotDownload;

// Downloads the GGUF file of a catalogue model into the correction-models folder. The file lands
// by rename once it is complete and begins with the GGUF magic; an error page, a cut connection
// or a cancel never replaces or fakes a model.
//
// GUI thread; callbacks run from the event loop. One model at a time: starting the model already
// downloading joins it, starting another one is refused with kDownloadBusyErrorCode. cancel()
// stops the transfer and calls no callback.
class GGUFModelDownloader : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(double fraction)>;
    using CompleteCallback = std::function<void(const Result<QString> &modelFile)>;

    explicit GGUFModelDownloader(QObject *parent = nullptr);
    ~GGUFModelDownloader() override;
    static GGUFModelDownloader &shared();

    void start(const CorrectionModelInfo &model, ProgressCallback onProgress, CompleteCallback onComplete);
    void cancel();
    bool isDownloading() const { return m_run != nullptr; }

signals:
    // A new download has begun, whoever started it (not a start that joined one).
    void started(const QString &modelId);

private:
    struct Run {
        QString modelId;
        QString destination;
        std::vector<std::pair<ProgressCallback, CompleteCallback>> listeners;
    };

    void finish(const Result<void> &result);

    QNetworkAccessManager *m_network;
    std::shared_ptr<Run> m_run;
    QPointer<HubFileTransfer> m_transfer;
};

// Downloads the MLX form of a catalogue model, the repository files of the kinds json,
// safetensors, model and txt, into "mlx-<id>" in the correction-models folder. Files already
// there are kept (an interrupted download resumes); "config.json", which makes the folder count
// as present, comes last, and a repository without it fails, naming it, before anything is
// fetched.
//
// GUI thread. Same joining rule as GGUFModelDownloader. cancel() ends the download at once:
// isDownloading turns false and the completion receives the cancellation error.
class MLXModelDownloader : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
public:
    using ProgressCallback = std::function<void(double fraction)>;
    using CompleteCallback = std::function<void(const Result<QString> &modelFolder)>;

    explicit MLXModelDownloader(QObject *parent = nullptr);
    ~MLXModelDownloader() override;
    static MLXModelDownloader &shared();

    void download(const CorrectionModelInfo &model, ProgressCallback onProgress, CompleteCallback onComplete);
    void cancel();

    bool isDownloading() const { return m_isDownloading; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }

    // The kinds of repository file an MLX model needs.
    static bool isKeptFile(const QString &name);

signals:
    void isDownloadingChanged();
    void progressChanged();
    void statusTextChanged();

private:
    struct Run {
        QString modelId;
        QString folder;
        std::vector<std::pair<ProgressCallback, CompleteCallback>> listeners;
    };

    void finish(const Result<void> &result);
    void setDownloading(bool downloading);
    void setProgress(double progress);
    void setStatusText(const QString &text);

    QNetworkAccessManager *m_network;
    std::shared_ptr<Run> m_run;
    QPointer<HubSnapshotDownload> m_snapshot;
    bool m_isDownloading = false;
    double m_progress = 0;
    QString m_statusText;
};

}  // namespace parlendo
