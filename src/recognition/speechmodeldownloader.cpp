/*
 * Downloads a model's files one at a time to staged paths and moves them into place after the
 * last. start() opens a run, fetchNext() requests the file at the run's index, and
 * onFileFinished() either advances the index or ends the run. Failure, cancellation and success
 * all end in complete(), which clears m_run; a non-null m_run is what marks a download as under
 * way. Queued reports hold their own reference to the run, so they can still be delivered after
 * that.
 */
#include "recognition/speechmodeldownloader.h"

#include "core/paths.h"
#include "hub/hubbase.h"
#include "hub/hubfiletransfer.h"
#include "hub/modelhubhost.h"

#include <QDir>
#include <QMetaObject>
#include <QNetworkAccessManager>

namespace parlendo {

namespace {

constexpr double kEarlierFilesShare = 0.01;

}  // namespace

SpeechModelDownloader::SpeechModelDownloader(SpeechModelProfile profile, QObject *parent)
    : QObject(parent),
      m_profile(std::move(profile)),
      m_network(new QNetworkAccessManager(this))
{}

SpeechModelDownloader::~SpeechModelDownloader() = default;

QString SpeechModelDownloader::modelDirectory() const
{
    return AppPaths::dataDir() + QLatin1Char('/') + m_profile.folder;
}

void SpeechModelDownloader::start(ProgressCallback onProgress, StatusCallback onStatus, CompleteCallback onComplete)
{
    Listener listener{std::move(onProgress), std::move(onStatus), std::move(onComplete)};
    // A joining caller gets no replay of reports already delivered, but one still waiting in the
    // event loop will reach it too.
    if (m_run) {
        m_run->listeners.push_back(std::move(listener));
        return;
    }
    m_run = std::make_shared<Run>();
    m_run->listeners.push_back(std::move(listener));
    emit started();
    fetchNext();
}

void SpeechModelDownloader::cancel()
{
    if (!m_run)
        return;
    // Disconnect first, so that cancelling the transfer in complete() cannot call back into
    // onFileFinished() once m_run is null.
    if (m_transfer)
        m_transfer->disconnect(this);
    complete(hubCancelledError());
}

void SpeechModelDownloader::fetchNext()
{
    const int index = m_run->fileIndex;
    const QString name = m_profile.files.at(index);
    if (index < m_profile.statusTexts.size())
        reportStatus(m_profile.statusTexts.at(index));
    // The host is read afresh for every file: a probe that answered meanwhile takes effect here.
    QString repository = m_profile.repositoryPath;
    // Swaps the final four characters, "main", for the commit: with "abc123",
    // "/owner/repo/resolve/main" becomes "/owner/repo/resolve/abc123". The first file is always
    // asked from main, as no commit is known yet.
    if (!m_run->revision.isEmpty() && repository.endsWith(QLatin1String("/resolve/main")))
        repository.replace(repository.size() - 4, 4, m_run->revision);
    const QUrl url(rewriteHubURL(hubMainSiteBaseURL() + repository) + QLatin1Char('/') + name);
    m_transfer = new HubFileTransfer(*m_network, url, stagedPath(destinations().at(index)), {}, this);
    connect(m_transfer, &HubFileTransfer::progress, this, &SpeechModelDownloader::onFileProgress);
    connect(m_transfer, &HubFileTransfer::finished, this, &SpeechModelDownloader::onFileFinished);
    m_transfer->start();
}

void SpeechModelDownloader::onFileProgress(qint64 received, qint64 total)
{
    const bool lastFile = m_run->fileIndex == m_profile.files.size() - 1;
    // The total is the divisor below, so a file of unknown or zero size reports no progress.
    if (!lastFile || total < 1)
        return;
    const double fraction = double(received) / double(total);
    // Halfway through the last file this gives 0.01 + 0.99 × 0.5 = 0.505 with the offset, and 0.5
    // without.
    reportProgress(m_profile.offsetProgress ? kEarlierFilesShare + (1.0 - kEarlierFilesShare) * fraction : fraction);
}

void SpeechModelDownloader::onFileFinished(const Result<void> &result)
{
    // Must be read before the transfer is let go. While no commit is known, the next finished file
    // is asked again.
    if (m_run->revision.isEmpty())
        m_run->revision = m_transfer->repoCommit();
    // This slot runs inside the transfer's own signal, so deletion has to wait for the event loop.
    // Clearing the pointer keeps complete() from cancelling a finished transfer.
    m_transfer->deleteLater();
    m_transfer = nullptr;
    if (!result) {
        complete(result);
        return;
    }
    ++m_run->fileIndex;
    if (m_run->fileIndex == m_profile.files.size()) {
        // The outcome of the move is the outcome of the run, so a failed move is reported as a
        // failed download.
        complete(moveStagedIntoPlace(destinations()));
        return;
    }
    if (m_profile.offsetProgress)
        reportProgress(kEarlierFilesShare);
    fetchNext();
}

// Keeps the order of the profile's files, because fetchNext() looks up a path by file index.
QStringList SpeechModelDownloader::destinations() const
{
    const QDir folder(modelDirectory());
    QStringList paths;
    for (const QString &name : m_profile.files)
        paths.append(folder.filePath(name));
    return paths;
}

// Reports go through the event loop, so a caller never runs inside our own call stack, and they
// carry the run they belong to, never whatever run is current when they arrive. Each goes to the
// callers listening when it is delivered; the list is copied first, since a caller may join from
// inside a report.
void SpeechModelDownloader::post(const std::shared_ptr<Run> &run, std::function<void(const Listener &)> report)
{
    // With this object as context, Qt drops the queued call if the downloader is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [run, report = std::move(report)] {
            const std::vector<Listener> listeners = run->listeners;
            for (const Listener &listener : listeners)
                report(listener);
        },
        Qt::QueuedConnection);
}

void SpeechModelDownloader::reportProgress(double fraction)
{
    post(m_run, [fraction](const Listener &listener) {
        if (listener.onProgress)
            listener.onProgress(fraction);
    });
}

void SpeechModelDownloader::reportStatus(const QString &text)
{
    post(m_run, [text](const Listener &listener) {
        if (listener.onStatus)
            listener.onStatus(text);
    });
}

void SpeechModelDownloader::complete(const Result<void> &result)
{
    // Detaching the run first makes isDownloading() false at once, so a start() before the queued
    // completion arrives opens a new run instead of joining this one.
    std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    if (m_transfer) {
        m_transfer->cancel();
        m_transfer->deleteLater();
        m_transfer = nullptr;
    }
    discardStaged(destinations());
    // Nothing is posted for this run afterwards, so completion is the last report its listeners
    // get.
    post(run, [result](const Listener &listener) {
        if (listener.onComplete)
            listener.onComplete(result);
    });
}

SpeechModelProfile SenseVoiceDownloader::profile()
{
    // The model comes last because only the last file's bytes move the progress.
    return {QStringLiteral("/morvessa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main"),
            QStringLiteral("sensevoice"),
            {QStringLiteral("tokens.txt"), QStringLiteral("model.int8.onnx")},
            {QStringLiteral("下载 tokens.txt..."), QStringLiteral("下载 model.int8.onnx (~239 MB)...")},
            true};
}

SenseVoiceDownloader &SenseVoiceDownloader::shared()
{
    // Created on the first call, whose thread it then belongs to, and never deleted, so no
    // destructor runs during static destruction.
    static SenseVoiceDownloader *instance = new SenseVoiceDownloader(profile());
    return *instance;
}

SpeechModelProfile ParaformerDownloader::profile()
{
    return {QStringLiteral("/morvessa/sherpa-onnx-paraformer-zh-2023-09-14/resolve/main"),
            QStringLiteral("paraformer"),
            {QStringLiteral("tokens.txt"), QStringLiteral("model.int8.onnx")},
            {QStringLiteral("下载 tokens.txt..."), QStringLiteral("下载 model.int8.onnx (~220 MB)...")},
            true};
}

ParaformerDownloader &ParaformerDownloader::shared()
{
    static ParaformerDownloader *instance = new ParaformerDownloader(profile());
    return *instance;
}

SpeechModelProfile PunctuationDownloader::profile()
{
    // The empty list of status texts fails the bounds check in fetchNext(), so no status is
    // reported.
    return {QStringLiteral("/morvessa/sherpa-onnx-punct-ct-transformer-zh-en-vocab272727-2024-04-12/resolve/main"),
            QStringLiteral("punctuation"),
            {QStringLiteral("model.onnx")},
            {},
            false};
}

PunctuationDownloader &PunctuationDownloader::shared()
{
    static PunctuationDownloader *instance = new PunctuationDownloader(profile());
    return *instance;
}

}  // namespace parlendo
