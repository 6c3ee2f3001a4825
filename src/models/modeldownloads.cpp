/*
 * Turns the downloads of several services into groups a page can show. A start calls begin() on
 * the group, which hands out a new generation number, and gives the service callbacks carrying
 * that number; progress, status and the end come back through them and reach the group only while
 * the number is current. A cancel first retires the group, so that what the old run still reports
 * is dropped, and then stops the service. Speech and GGUF downloads begun elsewhere are joined
 * through their `started` signals or adoptRunning(). Callbacks hold QPointers, as a download may
 * outlive this object.
 */
#include "models/modeldownloads.h"

#include "core/log.h"
#include "hub/downloadfailure.h"
#include "correction/localllmdownloader.h"
#include "models/modelmanagerrules.h"
#include "recognition/localwhisperservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/speechmodeldownloader.h"
#include "settings/asrsettings.h"

#include <QPointer>

namespace parlendo {

namespace {

// Prefers the message, then the detail, and falls back to the code when both are empty.
QString describe(const Error &error)
{
    if (!error.message.isEmpty())
        return error.message;
    return error.detail.isEmpty() ? error.code : error.detail;
}

}  // namespace

// ---- ModelDownloadGroup ----

int ModelDownloadGroup::percent() const { return wholePercent(m_progress); }

// Call it before the service's own start, so that a callback arriving at once already has a
// current number. It also clears the failure left by the previous run.
quint64 ModelDownloadGroup::begin(const QString &modelId)
{
    ++m_generation;
    m_downloading = true;
    m_progress = 0;
    m_status.clear();
    m_failureKey.clear();
    m_modelId = modelId;
    emit changed();
    return m_generation;
}

// The number moves on even when the group is idle, so no callback handed out earlier matches it
// any more: after begin() returned 5, a retire makes it 6. An idle group keeps its last failure
// key, and its views hear nothing.
void ModelDownloadGroup::retire()
{
    ++m_generation;
    if (!m_downloading)
        return;
    m_downloading = false;
    m_progress = 0;
    m_status.clear();
    m_modelId.clear();
    emit changed();
}

void ModelDownloadGroup::setProgress(quint64 generation, double fraction)
{
    if (!isCurrent(generation))
        return;
    m_progress = fraction;
    emit changed();
}

void ModelDownloadGroup::setStatus(quint64 generation, const QString &text)
{
    if (!isCurrent(generation))
        return;
    m_status = text;
    emit changed();
}

// Answers whether this call ended the run. False means the run was retired or replaced, and the
// group then stays as it is, so a late end cannot close a newer download.
bool ModelDownloadGroup::finish(quint64 generation, const QString &failureKey)
{
    if (!isCurrent(generation))
        return false;
    m_downloading = false;
    m_progress = 0;
    m_status.clear();
    m_failureKey = failureKey;
    m_modelId.clear();
    emit changed();
    return true;
}

// ---- ModelDownloads ----

// Whoever starts a sherpa-onnx, punctuation or GGUF download (the session's model-missing alert,
// onboarding), its group joins it at once, so every page shows it and starts no second one.
ModelDownloads::ModelDownloads(Services services, QObject *parent) : QObject(parent), m_services(services)
{
    // `onEnd` is a maker of end handlers, called anew for each download that is joined; an empty
    // one means that nothing more happens at the end.
    const auto follow = [this](ModelDownloadGroup &group, SpeechModelDownloader &downloader,
                               std::function<std::function<void(const Result<void> &)>()> onEnd) {
        connect(&downloader, &SpeechModelDownloader::started, this, [this, &group, &downloader, onEnd] {
            // A download started from here has called begin() already, so its own `started` signal
            // finds the group busy and does not join a second time.
            if (!group.isDownloading())
                joinSpeech(group, downloader, group.begin(), onEnd ? onEnd() : nullptr);
        });
    };
    follow(m_senseVoice, m_services.senseVoice, {});
    follow(m_paraformer, m_services.paraformer, {});
    follow(m_punctuation, m_services.punctuation, [this] { return punctuationOutcome(); });
    connect(&m_services.gguf, &GGUFModelDownloader::started, this, [this](const QString &modelId) {
        if (!m_correction.isDownloading())
            joinGGUF(CorrectionModelInfo::find(modelId), m_correction.begin(modelId));
    });
}

// A rising number rather than a flag, so that each call yields a new value and is noticed.
void ModelDownloads::bumpPresence()
{
    ++m_presenceRevision;
    emit presenceRevisionChanged();
}

void ModelDownloads::startWhisper(const QString &modelId)
{
    if (m_whisper.isDownloading())
        return;
    const quint64 generation = m_whisper.begin(modelId);
    const QPointer<ModelDownloads> self(this);
    m_services.whisper.downloadModel(
        modelId,
        [self, generation](double fraction) {
            if (self)
                self->m_whisper.setProgress(generation, fraction);
        },
        [self, generation](const Result<QString> &stored) {
            if (!self)
                return;
            self->m_whisper.finish(generation);
            // Goes by the result and not by what finish() answers: a model that was stored
            // although the group had been retired still counts as present.
            if (stored)
                self->bumpPresence();
        });
}

void ModelDownloads::cancelWhisper()
{
    // Retire before cancelling. If the service reports the end from within cancelDownload(), the
    // callback carries an outdated number and leaves the group alone. The other cancels keep the
    // same order.
    m_whisper.retire();
    m_services.whisper.cancelDownload();
}

void ModelDownloads::startCorrection(const CorrectionModelInfo &model, CorrectionBackend backend)
{
    if (m_correction.isDownloading())
        return;
    const quint64 generation = m_correction.begin(model.id);
    const QPointer<ModelDownloads> self(this);
    // Every backend but llamaCpp takes this way, so the caller has to keep a disabled backend out.
    if (backend != CorrectionBackend::llamaCpp) {
        MLXModelDownloader &mlx = m_services.mlx;
        m_services.mlx.download(
            model,
            [self, generation, &mlx](double fraction) {
                if (!self)
                    return;
                self->m_correction.setProgress(generation, fraction);
                // The progress callback brings no text, so the status is fetched from the
                // downloader each time. It is captured by reference and must therefore outlive the
                // download.
                self->m_correction.setStatus(generation, mlx.statusText());
            },
            [self, generation](const Result<QString> &) {
                // The result is not looked at: a failed download raises the presence revision as
                // well and leaves no failure key. A retired one does neither, as finish() answers
                // false.
                if (self && self->m_correction.finish(generation))
                    self->bumpPresence();
            });
        return;
    }
    // Without a GGUF address there is nothing to fetch; the group ends at once, with no failure
    // shown.
    if (!model.ggufDownloadURL()) {
        m_correction.finish(generation);
        return;
    }
    joinGGUF(model, generation);
}

// Serves both a fresh start and joining a download already running. The caller has called begin()
// and passes its number.
void ModelDownloads::joinGGUF(const CorrectionModelInfo &model, quint64 generation)
{
    const QPointer<ModelDownloads> self(this);
    m_services.gguf.start(
        model,
        [self, generation](double fraction) {
            if (self)
                self->m_correction.setProgress(generation, fraction);
        },
        [self, generation](const Result<QString> &) {
            if (self && self->m_correction.finish(generation))
                self->bumpPresence();
        });
}

// Nothing here records which backend the running download uses, so both downloaders are told to
// stop.
void ModelDownloads::cancelCorrection()
{
    m_correction.retire();
    m_services.gguf.cancel();
    m_services.mlx.cancel();
}

void ModelDownloads::startSpeech(ModelDownloadGroup &group, SpeechModelDownloader &downloader)
{
    if (group.isDownloading())
        return;
    joinSpeech(group, downloader, group.begin());
}

// Hooks a group to a downloader, whether the download starts now or runs already. `generation`
// must come from a begin() on the same group, and `onEnd` may be empty.
void ModelDownloads::joinSpeech(ModelDownloadGroup &group, SpeechModelDownloader &downloader, quint64 generation,
                                std::function<void(const Result<void> &)> onEnd)
{
    const QPointer<ModelDownloads> self(this);
    const QPointer<ModelDownloadGroup> target(&group);
    downloader.start(
        [target, generation](double fraction) {
            if (target)
                target->setProgress(generation, fraction);
        },
        [target, generation](const QString &text) {
            if (target)
                target->setStatus(generation, text);
        },
        [self, target, generation, onEnd](const Result<void> &result) {
            if (!self)
                return;
            target->finish(generation, result ? QString() : downloadFailureKey(result.error()));
            if (result)
                self->bumpPresence();
            // Runs after the group has closed and without asking whether the generation was still
            // current, so the handler also hears the end of a download whose group was retired.
            if (onEnd)
                onEnd(result);
        });
}

void ModelDownloads::cancelSpeech(ModelDownloadGroup &group, SpeechModelDownloader &downloader)
{
    group.retire();
    downloader.cancel();
}

// Not startSpeech(), which passes no end handler: the group would be busy by the time `started`
// fires, the follower would skip it, and punctuation would not be switched on.
void ModelDownloads::startPunctuation()
{
    if (m_punctuation.isDownloading())
        return;
    joinSpeech(m_punctuation, m_services.punctuation, m_punctuation.begin(), punctuationOutcome());
}

// Also for a download that ends after every page closed: a model that arrived switches
// punctuation on; a failure, a cancel included, leaves one line.
std::function<void(const Result<void> &)> ModelDownloads::punctuationOutcome()
{
    // Capturing plain `this` is enough, because joinSpeech() calls the handler only after finding
    // this object alive.
    return [this](const Result<void> &result) {
        if (result)
            m_services.settings.setPunctuationEnabled(true);
        else
            printLine(QStringLiteral("[Punctuation] 下载失败：") + describe(result.error()));
    };
}

void ModelDownloads::startQwen3ASR()
{
    if (m_qwen3ASR.isDownloading())
        return;
    const quint64 generation = m_qwen3ASR.begin();
    const QPointer<ModelDownloads> self(this);
    m_services.qwen3ASR.downloadModel(
        [self, generation](qint64 completed, qint64 total) {
            if (!self)
                return;
            // With a total of zero the fraction stays as it was, which avoids dividing by zero,
            // and only the text changes. 3 of 12 files gives 0.25 and "3/12".
            if (total > 0)
                self->m_qwen3ASR.setProgress(generation, double(completed) / double(total));
            self->m_qwen3ASR.setStatus(generation, QStringLiteral("%1/%2 文件").arg(completed).arg(total));
        },
        [self, generation](const QString &text) {
            // Shares one status field with the file count above; whichever came last is shown.
            if (self)
                self->m_qwen3ASR.setStatus(generation, text);
        },
        [self, generation](const Result<void> &result) {
            if (!self)
                return;
            self->m_qwen3ASR.finish(generation, result ? QString() : downloadFailureKey(result.error()));
            if (result)
                self->bumpPresence();
        });
}

void ModelDownloads::cancelQwen3ASR()
{
    m_qwen3ASR.retire();
    m_services.qwen3ASR.cancelDownload();
}

// The `started` signals tell only of downloads begun after this object was made; this picks up
// those already running. Calling it again changes nothing for a group that has joined. The Whisper
// and Qwen3 groups take no part.
void ModelDownloads::adoptRunning()
{
    const auto adopt = [this](ModelDownloadGroup &group, SpeechModelDownloader &downloader,
                              std::function<void(const Result<void> &)> onEnd = {}) {
        if (downloader.isDownloading() && !group.isDownloading())
            joinSpeech(group, downloader, group.begin(), std::move(onEnd));
    };
    adopt(m_senseVoice, m_services.senseVoice);
    adopt(m_paraformer, m_services.paraformer);
    adopt(m_punctuation, m_services.punctuation, punctuationOutcome());
    // Onboarding fetches the chosen correction model: joining it shows its progress. Another
    // model's download refuses the join, and the group ends at once.
    if (m_services.gguf.isDownloading() && !m_correction.isDownloading()) {
        const CorrectionModelInfo model = CorrectionModelInfo::find(m_services.settings.correctionModelId());
        joinGGUF(model, m_correction.begin(model.id));
    }
}

}  // namespace parlendo
