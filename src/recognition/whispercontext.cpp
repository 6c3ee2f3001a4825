/*
 * Loads a whisper.cpp model and runs greedy recognitions on it. createContext() builds the context
 * through the given factory and reads the mel filters from the same model file. fullTranscribe()
 * turns the samples into a spectrogram with those filters and passes it to recognize(), which
 * falls back to the raw samples when there is none. The text stays inside the whisper context
 * until transcription() collects it, so that call belongs after a recognition and before the next
 * one. m_hasResult tells transcription() whether the context's segments may be read.
 */
#include "recognition/whispercontext.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "recognition/graphabort.h"

#include <QDateTime>
#include <QThread>

#include <ggml-backend.h>
#include <whisper.h>

#include <algorithm>
#include <mutex>

namespace parlendo {

namespace {

// Grapheme clusters, so a cut never splits an emoji or a combined letter.
// Where ggml is built with loadable back ends, none is registered until they are loaded; whisper
// must find the CPU back end before its first context. A static build has them registered already.
void ensureBackendsLoaded()
{
    static std::once_flag once;
    // Contexts created from several threads at once wait here until the first caller has finished
    // registering the back ends.
    std::call_once(once, [] {
        if (ggml_backend_reg_count() == 0)
            ggml_backend_load_all();
    });
}

bool pollAbort(void *poll)
{
    // whisper takes a plain C callback with one untyped pointer, so the caller's std::function
    // travels through it. An empty function counts as "go on".
    const auto *shouldAbort = static_cast<const std::function<bool()> *>(poll);
    return *shouldAbort && (*shouldAbort)();
}

}  // namespace

WhisperContextFactory defaultWhisperContextFactory()
{
    return [](const QString &path, const whisper_context_params &params) {
        // The temporary byte array lives until the end of this full expression, so the path
        // pointer stays valid for the whole call.
        return whisper_init_from_file_with_params(path.toLocal8Bit().constData(), params);
    };
}

Error WhisperError::couldNotInitializeContext(const QString &path)
{
    return Error::make(kCouldNotInitializeContext, path,
                       QStringLiteral("无法加载 Whisper 模型（文件损坏、格式不兼容或路径无效）。路径：") + path);
}

QString WhisperError::defaultDescription(const Error &error)
{
    if (error.code == kCouldNotInitializeContext)
        return QStringLiteral("couldNotInitializeContext(path: \"") + error.detail + QStringLiteral("\")");
    return error.logText();
}

void whisperLog(const QString &message)
{
    // The date as a timestamp prints by default: UTC with its offset.
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    printLine(QStringLiteral("[ParlendoAi][Whisper] ") + now + QLatin1Char(' ') + message);
}

void WhisperContext::Free::operator()(whisper_context *context) const { whisper_free(context); }

WhisperContext::WhisperContext(whisper_context *context, bool flashAttention, std::optional<WhisperMelFilters> filters)
    : m_context(context),
      m_flashAttention(flashAttention),
      m_filters(std::move(filters))
{}

// The filters whisper loaded are not reachable through its interface: read them from the file.
static std::optional<WhisperMelFilters> filtersOf(const QString &path)
{
    Result<WhisperMelFilters> filters = readWhisperMelFilters(path);
    if (!filters) {
        // Missing filters do not fail the load: the model still recognises, with whisper working
        // from the samples.
        whisperLog(QStringLiteral("梅尔滤波器读取失败，频谱交给 whisper 计算: ") + filters.error().detail);
        return std::nullopt;
    }
    return std::move(filters.value());
}

WhisperContext::~WhisperContext() = default;

Result<std::shared_ptr<WhisperContext>> WhisperContext::createContext(const QString &path,
                                                                      const WhisperContextFactory &factory)
{
    ensureBackendsLoaded();
    whisperLog(QStringLiteral("createContext 开始 path=") + path);
    whisper_context_params params = whisper_context_default_params();
    params.flash_attn = true;
    if (whisper_context *context = factory(path, params)) {
        whisperLog(QStringLiteral("createContext 成功 (flash_attn=true)"));
        // The constructor is private, which rules out std::make_shared. The new object takes
        // ownership of the raw context.
        return std::shared_ptr<WhisperContext>(new WhisperContext(context, true, filtersOf(path)));
    }
    whisperLog(QStringLiteral("createContext flash_attn=true 失败，改用 flash_attn=false 重试"));
    params.flash_attn = false;
    if (whisper_context *context = factory(path, params)) {
        whisperLog(QStringLiteral("createContext 成功 (flash_attn=false)"));
        return std::shared_ptr<WhisperContext>(new WhisperContext(context, false, filtersOf(path)));
    }
    whisperLog(QStringLiteral("createContext 彻底失败，whisper_init 两次均返回 nil"));
    return WhisperError::couldNotInitializeContext(path);
}

// Examples: 16 processors give 14, cut to 8; 4 give 2; a single one gives -1, raised to 1.
int WhisperContext::threadCount() { return std::clamp(QThread::idealThreadCount() - 2, 1, 8); }

std::optional<WhisperMel> WhisperContext::spectrogram(const std::vector<float> &samples,
                                                      const std::function<bool()> &shouldAbort) const
{
    if (!m_filters)
        return std::nullopt;
    return computeWhisperMel(samples, *m_filters, threadCount(), shouldAbort);
}

void WhisperContext::fullTranscribe(const std::vector<float> &samples, const QString &language,
                                    const std::function<bool()> &shouldAbort)
{
    whisper_reset_timings(m_context.get());
    const std::optional<WhisperMel> mel = spectrogram(samples, shouldAbort);
    // An absent spectrogram means either "stopped" or "cannot be computed here", so the question
    // is asked again to tell them apart. Clearing m_hasResult keeps transcription() from returning
    // the previous recording's text.
    if (shouldAbort && shouldAbort()) {
        m_hasResult = false;
        whisperLog(QStringLiteral("fullTranscribe 在计算频谱时中止"));
        return;
    }
    recognize(samples, mel ? &*mel : nullptr, language, shouldAbort);
}

void WhisperContext::recognize(const std::vector<float> &samples, const WhisperMel *mel, const QString &language,
                               const std::function<bool()> &shouldAbort)
{
    const int threads = threadCount();
    // At 16 kHz, 80000 samples are logged as 5.00 seconds.
    const QString seconds = QString::number(double(samples.size()) / 16000.0, 'f', 2);
    whisperLog(QStringLiteral("fullTranscribe 开始 samples=%1 (~%2s) lang=%3 threads=%4")
                   .arg(samples.size())
                   .arg(seconds, language)
                   .arg(threads));

    // params keeps only the pointer to these bytes, so the array needs a name that outlives
    // whisper_full().
    const QByteArray languageCode = language.toUtf8();
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.language = languageCode.constData();
    params.offset_ms = 0;
    params.translate = false;
    // Each recording stands alone: text from an earlier recognition must not prompt this one.
    params.no_context = true;
    params.single_segment = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.abort_callback = pollAbort;
    // The const_cast only satisfies the untyped field; pollAbort() reads the function as const.
    // The reference stays valid because whisper_full() returns before this method does.
    params.abort_callback_user_data = const_cast<std::function<bool()> *>(&shouldAbort);

    whisper_reset_timings(m_context.get());
    // Set before the outcome is known, so transcription() asks the context for its segments even
    // after a non-zero code.
    m_hasResult = true;
    // Stays alive until the method returns, so it spans both whisper calls below.
    const GraphAbortScope abortInsidePasses(shouldAbort);
    int rc = 0;
    if (mel) {
        // Without samples whisper recognises the spectrogram set here, up to the recording's end.
        rc = whisper_set_mel(m_context.get(), mel->data.data(), mel->frames, mel->bands);
        // One frame is 160 samples, or 10 ms. For 80000 samples audioFrames is 499, giving 4990
        // ms; without this limit whisper would also decode the 30 s of padding silence in the
        // spectrogram.
        params.duration_ms = mel->audioFrames * 10;
        // A spectrogram that whisper refuses skips the recognition, and its code is what gets
        // logged below.
        if (rc == 0)
            rc = whisper_full(m_context.get(), params, nullptr, 0);
    } else {
        rc = whisper_full(m_context.get(), params, samples.data(), int(samples.size()));
    }
    if (rc != 0)
        whisperLog(QStringLiteral("fullTranscribe whisper_full 返回非零 rc=%1").arg(rc));
    else
        whisperLog(QStringLiteral("fullTranscribe whisper_full 完成 rc=0"));
}

QString WhisperContext::transcription()
{
    const int segments = m_hasResult ? whisper_full_n_segments(m_context.get()) : 0;
    whisperLog(QStringLiteral("getTranscription 段数=%1").arg(segments));
    QString text;
    for (int i = 0; i < segments; ++i) {
        if (const char *segment = whisper_full_get_segment_text(m_context.get(), i))
            text += QString::fromUtf8(segment);
    }
    // Whisper's segments usually begin with a space, hence the trim. The log line shows at most 80
    // grapheme clusters, while the caller gets the full text.
    text = text.trimmed();
    whisperLog(QStringLiteral("getTranscription 文本长度=%1 预览=").arg(graphemeCount(text))
               + graphemePrefix(text, 80));
    return text;
}

}  // namespace parlendo
