#pragma once

#include "core/result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace parlendo {

class HubFileTransfer;

// What sets one sherpa-onnx model download apart from another.
struct SpeechModelProfile {
    QString repositoryPath;   // after the hub base: "/owner/repo/resolve/main"
    QString folder;           // model folder under the data folder
    QStringList files;        // fetched in this order; the last one carries the progress
    QStringList statusTexts;  // one per file, or none
    // Progress of the last file: 0.01 + 0.99 × fraction once the earlier files are stored, or
    // the plain fraction.
    bool offsetProgress;
};

// Fetches the files of one sherpa-onnx model into its folder. The files are moved into place
// together once all of them are complete, so a failed or cancelled download never replaces, or
// half replaces, a model already there.
//
// The files of one download come from one revision of the repository: the commit the hub names in
// its first answer, where it names one.
//
// GUI thread. Every report reaches the caller's callbacks through the event loop, in the order
// issued. One download runs at a time: start() while one runs joins it, and the new callbacks
// get its remaining reports as well (also when start() is called from inside a report). The callbacks belong to the
// download they were handed to; reports of an earlier download never reach a later one's.
class SpeechModelDownloader : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(double fraction)>;
    using StatusCallback = std::function<void(const QString &text)>;
    using CompleteCallback = std::function<void(const Result<void> &result)>;

    explicit SpeechModelDownloader(SpeechModelProfile profile, QObject *parent = nullptr);
    ~SpeechModelDownloader() override;

    // Any callback may be empty.
    void start(ProgressCallback onProgress, StatusCallback onStatus, CompleteCallback onComplete);
    // Stops the file under way and fetches no further one; the download completes with a
    // cancellation error (HubError::kCancelled). Nothing when idle.
    void cancel();
    bool isDownloading() const { return m_run != nullptr; }

    QString modelDirectory() const;

signals:
    // A new download has begun, whoever started it (not a start that joined one), before its first
    // report: the models page's list follows it from here.
    void started();

private:
    struct Listener {
        ProgressCallback onProgress;
        StatusCallback onStatus;
        CompleteCallback onComplete;
    };
    struct Run {
        std::vector<Listener> listeners;
        int fileIndex = 0;
        QString revision;  // the commit the first answer named; later files come from it
    };

    void fetchNext();
    void onFileProgress(qint64 received, qint64 total);
    void onFileFinished(const Result<void> &result);
    void reportProgress(double fraction);
    void reportStatus(const QString &text);
    void complete(const Result<void> &result);
    void post(const std::shared_ptr<Run> &run, std::function<void(const Listener &)> report);
    QStringList destinations() const;

    const SpeechModelProfile m_profile;
    QNetworkAccessManager *m_network;
    std::shared_ptr<Run> m_run;
    QPointer<HubFileTransfer> m_transfer;
};

// The three model downloads of the sherpa-onnx engines, one shared instance each (GUI thread).
class SenseVoiceDownloader final : public SpeechModelDownloader {
public:
    static SpeechModelProfile profile();
    static SenseVoiceDownloader &shared();
    using SpeechModelDownloader::SpeechModelDownloader;
};

class ParaformerDownloader final : public SpeechModelDownloader {
public:
    static SpeechModelProfile profile();
    static ParaformerDownloader &shared();
    using SpeechModelDownloader::SpeechModelDownloader;
};

// Reports the plain fraction and no status texts.
class PunctuationDownloader final : public SpeechModelDownloader {
public:
    static SpeechModelProfile profile();
    static PunctuationDownloader &shared();
    using SpeechModelDownloader::SpeechModelDownloader;
};

}  // namespace parlendo
