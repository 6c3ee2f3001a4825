/*
 * Keeps one sherpa-onnx offline recogniser loaded and turns recordings into text on a worker
 * thread. A transcription is queued through post(); on the worker, ensureLoaded() picks the cached
 * recogniser or has create() build one, decode() runs it, and a queued call carries the answer
 * back to the owning thread. The cached recogniser, its language and the unload counter are shared
 * between threads under m_mutex, while the list of recognitions and the worker pointers belong to
 * the owning thread. Abandoning marks the unanswered recognitions so that their answers are
 * dropped, and may swap in a fresh worker so that later work need not wait.
 */
#include "recognition/offlinerecognizerservice.h"

#include "core/log.h"
#include "core/paths.h"
#include "recognition/sherpa/sherpahandles.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <exception>
#include <limits>
#include <string>

namespace parlendo {

namespace {

const QString kModelFile = QStringLiteral("model.int8.onnx");
const QString kTokensFile = QStringLiteral("tokens.txt");

}  // namespace

// The worker's name is read from m_profile because the parameter has been moved from by then, so
// m_profile must stay declared before m_worker.
OfflineRecognizerService::OfflineRecognizerService(OfflineRecognizerProfile profile, QObject *parent)
    : QObject(parent),
      m_profile(std::move(profile)),
      m_worker(std::make_unique<Worker>(m_profile.name))
{}

OfflineRecognizerService::~OfflineRecognizerService() = default;

QString OfflineRecognizerService::modelDirectory(const QString &folder)
{
    const QString path = AppPaths::dataDir() + QLatin1Char('/') + folder;
    QDir().mkpath(path);  // a folder that cannot be made shows up as missing model files
    return path;
}

QStringList OfflineRecognizerService::modelFileNames() { return {kModelFile, kTokensFile}; }

bool OfflineRecognizerService::hasModelFiles(const QString &folder)
{
    // Looking for the files also creates the folder when it is missing. Only existence is tested,
    // so a damaged file passes here and can only show up as a load failure in create().
    const QDir dir(modelDirectory(folder));
    return QFile::exists(dir.filePath(kModelFile)) && QFile::exists(dir.filePath(kTokensFile));
}

// A recogniser already loaded goes on working, since ensureLoaded() returns the cached one before
// it looks at the files.
void OfflineRecognizerService::deleteModelFiles(const QString &folder)
{
    const QDir dir(modelDirectory(folder));
    QFile::remove(dir.filePath(kModelFile));
    QFile::remove(dir.filePath(kTokensFile));
}

bool OfflineRecognizerService::isModelDownloaded() const { return hasModelFiles(m_profile.folder); }

bool OfflineRecognizerService::isLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_recognizer != nullptr;
}

QString OfflineRecognizerService::loadedLanguage() const
{
    std::lock_guard lock(m_mutex);
    return m_loadedLanguage;
}

void OfflineRecognizerService::print(const QString &emoji, const QString &message) const
{
    printLine(emoji + QStringLiteral(" [") + m_profile.name + QStringLiteral("] ") + message);
}

Error OfflineRecognizerService::error(const QString &code, const QString &payload) const
{
    using namespace OfflineRecognizerError;
    QString message;
    if (code == kLoadFailed)
        message = m_profile.name + QStringLiteral(" 加载失败：") + payload;
    else if (code == kInferenceFailed)
        message = m_profile.name + QStringLiteral(" 推理失败：") + payload;
    else if (code == kModelNotDownloaded)
        message = m_profile.name + QStringLiteral(" 模型未下载，请在模型管理页下载");
    else
        message = m_profile.name + QStringLiteral(" 模型未加载");
    return Error::make(code, payload, message);
}

void OfflineRecognizerService::post(std::function<void()> job)
{
    dropFinishedAbandonedWorker();
    // The job holds its worker's count by shared pointer, so it still lowers the right one after
    // abandonRecognitions() has replaced m_worker. The count goes up before posting, so it cannot
    // read zero while a job waits: one running decode with two jobs behind it reads 3.
    const std::shared_ptr<std::atomic<int>> unfinished = m_worker->unfinished;
    ++*unfinished;
    m_worker->thread.post(
        [job = std::move(job), unfinished] {
            job();
            --*unfinished;
        },
        [unfinished] { --*unfinished; });
}

auto OfflineRecognizerService::startRecognition() -> std::shared_ptr<Recognition>
{
    // Answered entries are cleared here rather than when they are answered, which keeps the list
    // from growing with each utterance.
    std::erase_if(m_recognitions, [](const auto &recognition) { return recognition->answered; });
    return m_recognitions.emplace_back(std::make_shared<Recognition>());
}

void OfflineRecognizerService::dropFinishedAbandonedWorker()
{
    // Its decode has ended: the join is immediate, and its recogniser went with the decode.
    if (m_abandoned && m_abandoned->unfinished->load() == 0)
        m_abandoned.reset();
}

void OfflineRecognizerService::abandonRecognitions()
{
    bool unanswered = false;
    for (const auto &recognition : std::exchange(m_recognitions, {})) {
        if (!recognition->answered) {
            recognition->abandoned = true;
            unanswered = true;
        }
    }
    dropFinishedAbandonedWorker();
    // With nothing unanswered the current worker is kept, together with its loaded model. It is
    // also kept while an earlier abandoned one is still busy, because replacing m_abandoned would
    // join that thread and block the owning thread until its decode ended.
    if (!unanswered || m_abandoned)
        return;
    print(QStringLiteral("⏭️"), QStringLiteral("放弃未完成的识别，之后的识别使用新的识别器"));
    m_abandoned = std::exchange(m_worker, std::make_unique<Worker>(m_profile.name));
    // Behind the abandoned decode: the worker goes as soon as that has ended.
    m_abandoned->thread.post([this] {
        // Dropping the worker joins its thread, which it cannot do from within, so the check is
        // queued to the owning thread. This job bypasses post() and is not counted; otherwise the
        // count could still be 1 when the check runs, and the worker would stay.
        QMetaObject::invokeMethod(
            this, [this] { dropFinishedAbandonedWorker(); }, Qt::QueuedConnection);
    });
    {
        std::lock_guard lock(m_mutex);
        // The abandoned decode keeps its own reference; a load under way there is not kept.
        m_recognizer.reset();
        m_loadedLanguage.clear();
        // A create() that read the counter before this finds it changed and leaves the cache
        // alone. Without that, the abandoned worker could put its recogniser back and the new
        // worker would use it at the same time.
        ++m_unloads;
    }
}

void OfflineRecognizerService::transcribe(std::vector<float> samples, Done done)
{
    const std::shared_ptr<Recognition> recognition = startRecognition();
    // The language is read now, on the owning thread, so a change of setting while the job waits
    // does not affect it. Jobs still queued when they are abandoned end without loading or
    // decoding.
    post([this, recognition, language = currentLanguage(), samples = std::move(samples),
          done = answering(recognition, std::move(done))]() mutable {
        if (!recognition->abandoned)
            recognize(language, std::move(samples), done, recognition->abandoned);
    });
}

void OfflineRecognizerService::transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate,
                                                   ResampledCallback resampled, Done done)
{
    const std::shared_ptr<Recognition> recognition = startRecognition();
    resampled = [recognition, resampled = std::move(resampled)](std::optional<size_t> count) {
        if (recognition->abandoned)
            return;
        // Without this mark, a recording that could not be resampled would count as unanswered for
        // good, and the next abandonment would replace the worker for nothing.
        if (!count)
            recognition->answered = true;  // no recognition follows
        resampled(count);
    };
    post([this, recognition, language = currentLanguage(), buffers = std::move(buffers), sampleRate,
          resampled = std::move(resampled), done = answering(recognition, std::move(done))] {
        if (recognition->abandoned)
            return;
        std::optional<std::vector<float>> samples = resampleTo16kMono(buffers, sampleRate);
        const std::optional<size_t> count = samples ? std::optional<size_t>(samples->size()) : std::nullopt;
        // Queued before recognition starts, so the sample count reaches the owning thread ahead of
        // the text. When resampling fails, nullopt is the only answer and `done` is not called.
        QMetaObject::invokeMethod(
            this, [resampled, count] { resampled(count); }, Qt::QueuedConnection);
        if (samples)
            recognize(language, std::move(*samples), done, recognition->abandoned);
    });
}

auto OfflineRecognizerService::answering(const std::shared_ptr<Recognition> &recognition, Done done) -> Done
{
    return [recognition, done = std::move(done)](Result<QString> text) {
        // recognize() tests the flag on the worker, but an abandonment can still come while the
        // answer sits in the queue. This second test runs on the same thread as
        // abandonRecognitions(), so nothing slips through after it.
        if (recognition->abandoned)
            return;
        // Set before the callback, so that a `done` which abandons or starts recognitions finds
        // this one already settled.
        recognition->answered = true;
        done(std::move(text));
    };
}

void OfflineRecognizerService::recognize(const QString &language, std::vector<float> samples, const Done &done,
                                         const std::atomic<bool> &abandoned)
{
    // The lambda holds a reference to the recogniser for the length of the decode and lets go on
    // return. After an unload in the meantime, the recogniser is therefore freed here on the
    // worker, before the answer is queued.
    Result<QString> text = [&]() -> Result<QString> {
        const Result<Recognizer> recognizer = ensureLoaded(language);
        if (!recognizer)
            return recognizer.error();
        if (!recognizer.value())
            return error(OfflineRecognizerError::kNotLoaded);
        return decode(recognizer.value().get(), std::move(samples));
    }();
    if (abandoned.load())
        return;
    QMetaObject::invokeMethod(
        this, [done, text = std::move(text)] { done(text); }, Qt::QueuedConnection);
}

void OfflineRecognizerService::load(std::function<void(Result<void>)> done)
{
    // Loads are not entered in m_recognitions, so abandoning recognitions does not silence this
    // callback.
    post([this, language = currentLanguage(), done = std::move(done)] {
        const Result<Recognizer> recognizer = ensureLoaded(language);
        const Result<void> outcome = recognizer ? Result<void>() : Result<void>(recognizer.error());
        QMetaObject::invokeMethod(
            this, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

void OfflineRecognizerService::warmUp()
{
    post([this, language = currentLanguage()] {
        const Result<Recognizer> recognizer = ensureLoaded(language);
        if (recognizer)
            print(QStringLiteral("🎙️"), QStringLiteral("预热成功"));
        else
            print(QStringLiteral("🎙️"), QStringLiteral("预热失败: ") + recognizer.error().message);
    });
}

void OfflineRecognizerService::unload()
{
    // Declared outside the locked block so that a last reference is freed after the mutex is
    // released; freeing is a library call.
    Recognizer released;
    {
        std::lock_guard lock(m_mutex);
        if (!m_recognizer)
            return;
        released = std::exchange(m_recognizer, nullptr);
        m_loadedLanguage.clear();
        ++m_unloads;
    }
    print(QStringLiteral("🗑️"), QStringLiteral("已卸载"));
    // A decode still running holds its own reference; the recogniser goes with the last one.
}

// Worker thread.
auto OfflineRecognizerService::ensureLoaded(const QString &language) -> Result<Recognizer>
{
    bool languageChanged = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_recognizer && m_loadedLanguage == language)
            return m_recognizer;
        languageChanged = m_recognizer != nullptr;
    }
    // unload() takes m_mutex itself, so it must be called after the block above has released it.
    // Going from "zh" to "en" lets the old model go before the new one is read; if the new load
    // then fails, nothing stays cached and the next call tries again.
    if (languageChanged)
        unload();
    if (!isModelDownloaded())
        return error(OfflineRecognizerError::kModelNotDownloaded);
    return create(language);
}

// Worker thread.
auto OfflineRecognizerService::create(const QString &language) -> Result<Recognizer>
{
    const QDir dir(modelDirectory(m_profile.folder));
    // The configuration stores bare char pointers, so these strings must outlive the create call
    // below; passing temporaries would leave it with dangling pointers.
    const std::string modelPath = dir.filePath(kModelFile).toStdString();
    const std::string tokensPath = dir.filePath(kTokensFile).toStdString();
    const std::string languageCode = language.toStdString();

    if (m_profile.usesLanguage)
        print(QStringLiteral("🎙️"), QStringLiteral("加载模型 lang=") + language);
    else
        print(QStringLiteral("🎙️"), QStringLiteral("加载模型"));

    // Zeroed first, so that fields neither the profile nor this method sets reach the C library as
    // null or 0 instead of garbage.
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = kSampleRate;
    config.feat_config.feature_dim = 80;
    // Called before the common fields are filled in, so the values below win over anything the
    // profile sets in them.
    m_profile.configure(config.model_config, modelPath.c_str(), languageCode.c_str());
    config.model_config.tokens = tokensPath.c_str();
    config.model_config.num_threads = 4;
    config.model_config.debug = 0;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";

    quint64 unloadsBefore = 0;
    {
        // The lock covers only the read. It is not held during the slow load, so isLoaded() and
        // loadedLanguage() do not block meanwhile.
        std::lock_guard lock(m_mutex);
        unloadsBefore = m_unloads;
    }
    const QString nullAnswer = QStringLiteral("SherpaOnnxCreateOfflineRecognizer 返回 nil，模型文件可能损坏");
    Recognizer recognizer;
    try {
        // A damaged model file makes the library throw through its C interface.
        recognizer = Recognizer(SherpaOnnxCreateOfflineRecognizer(&config), SherpaRecognizerFree());
    } catch (const std::exception &e) {
        Error failed = error(OfflineRecognizerError::kLoadFailed, nullAnswer);
        // The exception's text goes into the detail alone; the message shown to the user was
        // already built without it.
        failed.detail += QStringLiteral(" (") + QString::fromUtf8(e.what()) + QStringLiteral(")");
        return failed;
    }
    if (!recognizer)
        return error(OfflineRecognizerError::kLoadFailed, nullAnswer);

    {
        std::lock_guard lock(m_mutex);
        // An unload while the model was loading wins: this recogniser serves the caller only.
        if (m_unloads == unloadsBefore) {
            m_recognizer = recognizer;
            m_loadedLanguage = language;
        }
    }
    print(QStringLiteral("✅"), QStringLiteral("加载完成"));
    return recognizer;
}

// Worker thread.
Result<QString> OfflineRecognizerService::decode(const SherpaOnnxOfflineRecognizer *recognizer,
                                                 std::vector<float> samples) const
{
    // The library takes the length as int32_t. The limit of 2147483647 samples at 16000 per second
    // is a little over 37 hours.
    if (samples.size() > size_t(std::numeric_limits<int32_t>::max()))
        return error(OfflineRecognizerError::kInferenceFailed, QStringLiteral("录音过长"));
    // An utterance of 800 samples (50 ms) grows to 1600 (100 ms) with zeros; an empty one is left
    // empty.
    if (!samples.empty() && samples.size() < kMinimumSamples)
        samples.resize(kMinimumSamples, 0.0f);
    try {
        // Each utterance gets a stream of its own, while the recogniser is reused. The owning
        // pointers release stream and result on early returns and exceptions too.
        const SherpaStreamPtr stream(SherpaOnnxCreateOfflineStream(recognizer));
        if (!stream)
            return error(OfflineRecognizerError::kInferenceFailed, QStringLiteral("CreateOfflineStream 失败"));
        SherpaOnnxAcceptWaveformOffline(stream.get(), kSampleRate, samples.data(), int32_t(samples.size()));
        SherpaOnnxDecodeOfflineStream(recognizer, stream.get());
        const SherpaResultPtr result(SherpaOnnxGetOfflineStreamResult(stream.get()));
        // A missing result counts as success with empty text, not as an inference failure.
        if (!result || !result->text)
            return QString();
        // The text belongs to `result`, so it is copied into a QString before that is released.
        return QString::fromUtf8(result->text).trimmed();
    } catch (const std::exception &e) {
        return error(OfflineRecognizerError::kInferenceFailed, QString::fromUtf8(e.what()));
    }
}

}  // namespace parlendo
