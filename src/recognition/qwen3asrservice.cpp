/*
 * Turns audio into text with a sherpa-onnx Qwen3-ASR model and looks after the model's folder:
 * fetching, moving and deleting it. Each recognition gets a rising number when it is asked for and
 * becomes a job on one worker thread, which loads the model if needed, cuts the audio into pieces
 * the decoder can hold, decodes them in turn and joins the texts. That number is checked against
 * m_abandonedThrough before the work, before each piece and before answering, which is how
 * abandonRecognitions() stops a job without waiting for it. Downloads stay on the owning thread
 * and are driven by the signals of HubSnapshotDownload.
 */
#include "recognition/qwen3asrservice.h"

#include "core/log.h"
#include "core/paths.h"
#include "hub/hubbase.h"
#include "hub/hubsnapshotdownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

// Build settings: the hub repository of a sherpa-onnx Qwen3-ASR export, the files fetched from
// it, and the longest prompt plus audio the exported decoder takes (tokens).
#ifndef PARLENDO_QWEN3_ASR_REPO
#define PARLENDO_QWEN3_ASR_REPO "csukuangfj/sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25"
#endif
#ifndef PARLENDO_QWEN3_ASR_PATTERNS
#define PARLENDO_QWEN3_ASR_PATTERNS "*.onnx;*.json;*.txt"
#endif
#ifndef PARLENDO_QWEN3_ASR_MAX_TOTAL_LEN
// Sets both the decoder's max_total_len and the piece length derived in maxPieceSamples(), so the
// two stay in step when it is changed.
#define PARLENDO_QWEN3_ASR_MAX_TOTAL_LEN 512
#endif

namespace parlendo {

namespace {

// Sample counts here are based on this rate. transcribe() does not resample, so its samples must
// already be mono at 16 kHz; transcribeRecording() converts first.
constexpr int kSampleRate = 16000;
// The conv front-end turns each second of audio into 13 tokens; speech needs at most about 7
// text tokens a second; the chat scaffold around the audio takes under 64.
constexpr int kAudioTokensPerSecond = 13;
constexpr int kTextTokensPerSecond = 7;
constexpr int kPromptTokens = 64;
// A cut lands at the quietest 100 ms within this share of a piece before its nominal end.
constexpr double kCutSearchShare = 0.2;
constexpr size_t kCutWindow = kSampleRate / 10;
// Shorter audio makes the library read past its buffers; pad with silence.
constexpr size_t kMinimumSamples = kSampleRate / 10;

const QString kRepoId = QStringLiteral(PARLENDO_QWEN3_ASR_REPO);

void print(const QString &line) { printLine(QStringLiteral("🎙️ [Qwen3ASR] ") + line); }

QString modelFolderName() { return QString(kRepoId).replace(QLatin1Char('/'), QLatin1Char('_')); }

// Texts of neighbouring pieces: a space between two Latin-script ends, nothing between CJK.
QString joinPieces(const QStringList &texts)
{
    QString joined;
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        // U+2E80 is where the CJK blocks begin. "hello" and "world" join as "hello world", but
        // "你好" and "world" as "你好world", since one end lies above the bound. The isEmpty() test
        // comes first because back() needs a character.
        const bool spaced = !joined.isEmpty() && joined.back().unicode() < 0x2E80 && text.front().unicode() < 0x2E80;
        joined += (spaced ? QStringLiteral(" ") : QString()) + text;
    }
    return joined;
}

}  // namespace

// The message becomes part of the shown text for load and inference failures alone; the other two
// texts are fixed. A code that matches none of the three tests gets the "not loaded" text.
Error Qwen3ASRError::make(const QString &code, const QString &message)
{
    QString text;
    if (code == kLoadFailed)
        text = QStringLiteral("Qwen3-ASR 加载失败：") + message;
    else if (code == kInferenceFailed)
        text = QStringLiteral("Qwen3-ASR 推理失败：") + message;
    else if (code == kModelNotDownloaded)
        text = QStringLiteral("Qwen3-ASR 模型未下载，请在模型管理页下载");
    else
        text = QStringLiteral("Qwen3-ASR 模型未加载");
    return Error::make(code, message, text);
}

// m_folder is computed from m_options, which works because the header declares m_options first;
// members are initialised in declaration order, not in the order written here.
Qwen3ASRService::Qwen3ASRService(Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_folder(m_options.modelFolder.isEmpty() ? defaultModelFolder() : m_options.modelFolder),
      m_network(new QNetworkAccessManager(this)),
      m_thread(QStringLiteral("Qwen3ASR"))
{}

Qwen3ASRService::Qwen3ASRService(QObject *parent) : Qwen3ASRService(Options{}, parent) {}

Qwen3ASRService::~Qwen3ASRService() = default;

// An identifier without a match gives no hint. transcribe() turns that into an empty language, and
// recognise() then leaves the stream's option unset.
std::optional<QString> Qwen3ASRService::languageHint(const QString &id)
{
    if (id == QLatin1String("zh-CN") || id == QLatin1String("zh-TW"))
        return QStringLiteral("chinese");
    if (id == QLatin1String("zh-HK"))
        return QStringLiteral("cantonese");
    if (id == QLatin1String("en-US") || id == QLatin1String("en-GB"))
        return QStringLiteral("english");
    static const QList<QPair<QString, QString>> others{{QStringLiteral("ja-JP"), QStringLiteral("japanese")},
                                                       {QStringLiteral("ko-KR"), QStringLiteral("korean")},
                                                       {QStringLiteral("fr-FR"), QStringLiteral("french")},
                                                       {QStringLiteral("de-DE"), QStringLiteral("german")},
                                                       {QStringLiteral("es-ES"), QStringLiteral("spanish")}};
    for (const auto &[identifier, hint] : others) {
        if (id == identifier)
            return hint;
    }
    return std::nullopt;
}

// "chinese" becomes "Chinese". An empty hint stays empty, which recognise() reads as no language
// given.
QString Qwen3ASRService::streamLanguage(const QString &hint)
{
    return hint.isEmpty() ? hint : hint.left(1).toUpper() + hint.mid(1);
}

// The order matters: ensureLoaded() takes the first three entries by index as front-end, encoder
// and decoder. The same list decides in isModelDownloaded() whether the model is complete.
QStringList Qwen3ASRService::modelFiles()
{
    return {QStringLiteral("conv_frontend.onnx"),   QStringLiteral("encoder.int8.onnx"),
            QStringLiteral("decoder.int8.onnx"),    QStringLiteral("tokenizer/vocab.json"),
            QStringLiteral("tokenizer/merges.txt"), QStringLiteral("tokenizer/tokenizer_config.json")};
}

QString Qwen3ASRService::defaultModelFolder()
{
    return AppPaths::dataDir() + QStringLiteral("/huggingface/sherpa-onnx/") + modelFolderName();
}

// Tests that the files exist, not what they contain; a damaged one shows up in ensureLoaded(). It
// runs on the worker too, which needs no lock because m_folder is const.
bool Qwen3ASRService::isModelDownloaded() const
{
    const QDir dir(m_folder);
    const QStringList files = modelFiles();
    return std::all_of(files.begin(), files.end(),
                       [&](const QString &f) { return QFileInfo(dir.filePath(f)).isFile(); });
}

namespace {

std::filesystem::path fsPath(const QString &path) { return std::filesystem::path(path.toStdString()); }

std::error_code renameFolder(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return error;
}

// The cache and the data folder may lie on different file systems, where no rename reaches: the
// copy is made under a name of its own and renamed into place whole, so a copy cut short never
// passes for the model.
std::error_code copyFolderInto(const QString &from, const QString &to)
{
    const QString staging = to + QStringLiteral(".moving");
    std::error_code error;
    // A copy interrupted earlier may have left its staging folder behind. Without this removal the
    // copy would run into files that already exist and fail, as it is not told to overwrite.
    std::filesystem::remove_all(fsPath(staging), error);
    std::filesystem::copy(fsPath(from), fsPath(staging), std::filesystem::copy_options::recursive, error);
    if (!error)
        std::filesystem::rename(fsPath(staging), fsPath(to), error);
    if (error) {
        // The clean-up has its own error code so that it cannot overwrite the one to be returned.
        std::error_code ignored;
        std::filesystem::remove_all(fsPath(staging), ignored);
    }
    return error;
}

std::error_code moveFolder(const QString &from, const QString &to, const Qwen3ASRService::FolderRename &rename)
{
    std::error_code error;
    // A rename does not create missing parents, so they are made first; the target folder itself
    // is not created.
    std::filesystem::create_directories(fsPath(to).parent_path(), error);
    if (error)
        return error;
    error = rename ? rename(from, to) : renameFolder(from, to);
    // Success also differs from cross_device_link and returns here with an empty error, as does
    // any other failure with its own. Just the move between file systems goes on to the copy.
    if (error != std::errc::cross_device_link)
        return error;
    error = copyFolderInto(from, to);
    if (error)
        return error;
    // The new folder is complete by now, so an old folder that cannot be removed is reported in
    // the log and the move still counts as done.
    std::error_code leftOver;
    std::filesystem::remove_all(fsPath(from), leftOver);
    if (leftOver)
        print(QStringLiteral("旧模型目录未能删除: ") + QString::fromLocal8Bit(leftOver.message().c_str()));
    return {};
}

}  // namespace

void Qwen3ASRService::migrateModelCache(const QString &oldFolder, const FolderRename &rename)
{
    const QString newFolder = defaultModelFolder();
    // The closing slash keeps a sibling from matching: with a cache folder "/a/cache", the path
    // "/a/cache2/x" does not start with "/a/cache/".
    const QString own = QDir(AppPaths::cacheDir()).absolutePath() + QLatin1Char('/');
    // The usual hub cache is shared with other programs: only a folder of our own ever moves.
    if (!QDir(oldFolder).absolutePath().startsWith(own))
        return;
    // A model folder that already exists wins and the old one is left alone, so calling this again
    // after a successful move does nothing.
    if (!QFileInfo(oldFolder).isDir() || QFileInfo::exists(newFolder))
        return;
    if (const std::error_code error = moveFolder(oldFolder, newFolder, rename)) {
        print(QStringLiteral("模型迁移失败: ") + QString::fromLocal8Bit(error.message().c_str()));
        return;
    }
    print(QStringLiteral("已迁移模型到 App 内部目录"));
}

void Qwen3ASRService::downloadModel(DownloadProgress onProgress, DownloadStatus onStatus, DownloadDone onComplete)
{
    // Early refusals are queued rather than called directly, so onComplete does not run while the
    // caller is still inside downloadModel().
    const auto post = [this](std::function<void()> report) {
        QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
    };
    // A set m_download marks a download under way. A second request is refused and the running one
    // goes on undisturbed.
    if (m_download) {
        post([onComplete] {
            onComplete(Error::make(QStringLiteral("download.busy"), {}, QStringLiteral("模型正在下载")));
        });
        return;
    }
    if (!HubSnapshotDownload::isValidRepoId(kRepoId)) {
        post([onComplete] {
            onComplete(
                Qwen3ASRError::make(Qwen3ASRError::kLoadFailed, QStringLiteral("Invalid repository ID: ") + kRepoId));
        });
        return;
    }
    const QStringList patterns =
        QStringLiteral(PARLENDO_QWEN3_ASR_PATTERNS).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_download = new HubSnapshotDownload(*m_network,
                                         {kRepoId,
                                          m_folder,
                                          [patterns](const QString &name) { return matchesHubPattern(name, patterns); },
                                          {},
                                          hubAccessToken(),
                                          modelFiles()},
                                         this);
    // The file's index plus one is reported as the number completed: index 0 of 6 is passed on as
    // 1 of 6.
    connect(m_download, &HubSnapshotDownload::fileStored, this, [onProgress](const QString &, int index, int count) {
        if (onProgress)
            onProgress(index + 1, count);
    });
    connect(m_download, &HubSnapshotDownload::finished, this, [this, onStatus, onComplete](const Result<void> &result) {
        // The download object is the sender of this very signal, so deleting it at once would
        // destroy it while it is still emitting. The pointer is cleared before the callbacks, so
        // isDownloading() is false in them and onComplete may start a new download.
        m_download->deleteLater();
        m_download = nullptr;
        // Carries out a deleteModel() that came during the download. The exchange clears the
        // request, so the next download's files are not removed as well.
        if (std::exchange(m_removeAfterDownload, false))
            removeModelFolder();
        if (result && onStatus)
            onStatus(QStringLiteral("下载完成"));
        if (onComplete)
            onComplete(result);
    });
    if (onStatus)
        onStatus(QStringLiteral("正在下载模型文件..."));
    m_download->start();
}

void Qwen3ASRService::cancelDownload()
{
    if (m_download)
        m_download->cancel();
}

bool Qwen3ASRService::isDownloading() const { return !m_download.isNull(); }

void Qwen3ASRService::deleteModel()
{
    if (m_download) {
        // Set before cancel(), so the finished handler sees the request even if it runs from
        // within that call.
        m_removeAfterDownload = true;
        m_download->cancel();
        return;
    }
    removeModelFolder();
}

void Qwen3ASRService::removeModelFolder() const
{
    // The link test has to come first: isDir() follows links, so a linked folder would otherwise
    // take the recursive branch.
    const QFileInfo folder(m_folder);
    if (folder.isSymLink())
        QFile::remove(m_folder);
    else if (folder.isDir())
        QDir(m_folder).removeRecursively();
}

// Worker thread.
Result<void> Qwen3ASRService::ensureLoaded()
{
    // m_recognizer is touched on the worker thread alone and needs no lock; isLoaded() on other
    // threads reads the atomic m_loaded instead.
    if (m_recognizer)
        return {};
    if (!isModelDownloaded())
        return Qwen3ASRError::make(Qwen3ASRError::kModelNotDownloaded);
    print(QStringLiteral("从本地缓存加载模型"));
    const QDir dir(m_folder);
    const QStringList files = modelFiles();
    // The config keeps bare pointers into these four strings, so they must stay in scope until the
    // recogniser has been created.
    const std::string conv = dir.filePath(files[0]).toStdString();
    const std::string encoder = dir.filePath(files[1]).toStdString();
    const std::string decoder = dir.filePath(files[2]).toStdString();
    const std::string tokenizer = dir.filePath(QStringLiteral("tokenizer")).toStdString();
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = kSampleRate;
    config.feat_config.feature_dim = 128;
    config.model_config.qwen3_asr.conv_frontend = conv.c_str();
    config.model_config.qwen3_asr.encoder = encoder.c_str();
    config.model_config.qwen3_asr.decoder = decoder.c_str();
    config.model_config.qwen3_asr.tokenizer = tokenizer.c_str();
    config.model_config.qwen3_asr.max_total_len = PARLENDO_QWEN3_ASR_MAX_TOTAL_LEN;
    config.model_config.qwen3_asr.max_new_tokens = 8192;
    config.model_config.qwen3_asr.temperature = 0.0f;  // greedy
    config.model_config.qwen3_asr.top_p = 1.0f;
    config.model_config.qwen3_asr.hotwords = "";
    config.model_config.num_threads = 4;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    // The library may throw as well as return null. Either way m_recognizer stays empty, so the
    // next call tries to load again.
    try {
        m_recognizer.reset(SherpaOnnxCreateOfflineRecognizer(&config));
    } catch (const std::exception &e) {
        return Qwen3ASRError::make(Qwen3ASRError::kLoadFailed, QString::fromUtf8(e.what()));
    }
    if (!m_recognizer)
        return Qwen3ASRError::make(Qwen3ASRError::kLoadFailed, QStringLiteral("模型文件无法加载"));
    m_loaded = true;
    printLine(QStringLiteral("✅ [Qwen3ASR] 加载完成"));
    return {};
}

// Loading has no recognition number, so abandonRecognitions() does not silence this answer.
void Qwen3ASRService::load(std::function<void(Result<void>)> done)
{
    m_thread.post([this, done = std::move(done)] {
        const Result<void> outcome = ensureLoaded();
        QMetaObject::invokeMethod(
            this, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

// The outcome goes to the log alone. A failed warm-up costs nothing later, since each recognition
// calls ensureLoaded() itself.
void Qwen3ASRService::warmUp()
{
    m_thread.post([this] {
        const Result<void> outcome = ensureLoaded();
        print(outcome ? QStringLiteral("预热成功") : QStringLiteral("预热失败: ") + outcome.error().message);
    });
}

// Posted rather than done at once, so it waits behind jobs already queued and cannot free the
// recogniser during a decode. isLoaded() stays true until then, and a later recognition loads the
// model again.
void Qwen3ASRService::unload()
{
    m_thread.post([this] {
        m_recognizer.reset();
        m_loaded = false;
        printLine(QStringLiteral("🗑️ [Qwen3ASR] 已卸载"));
    });
}

void Qwen3ASRService::transcribe(std::vector<float> samples, std::optional<QString> hint, Done done)
{
    const QString language = streamLanguage(hint.value_or(QString()));
    // The capture is evaluated on the calling thread, so numbers follow the order of the requests:
    // 1, 2, 3 and so on. m_abandonedThrough starts at 0, below the first of them.
    m_thread.post([this, samples = std::move(samples), language, recognition = ++m_started, done = std::move(done)] {
        if (!isAbandoned(recognition))
            recogniseLoaded(samples, language, recognition, done);
    });
}

void Qwen3ASRService::transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate,
                                          std::optional<QString> hint, ResampledCallback resampled, Done done)
{
    const QString language = streamLanguage(hint.value_or(QString()));
    m_thread.post([this, buffers = std::move(buffers), sampleRate, language, recognition = ++m_started,
                   resampled = std::move(resampled), done = std::move(done)] {
        // Checked before resampling too, so a skipped recording costs no conversion; neither
        // callback is called then.
        if (isAbandoned(recognition))
            return;
        const std::optional<std::vector<float>> samples = resampleTo16kMono(buffers, sampleRate);
        // The callback gets the number of resampled samples, or nothing when resampling failed. It
        // is queued before recognition begins and therefore arrives ahead of `done`.
        const std::optional<size_t> count = samples ? std::optional<size_t>(samples->size()) : std::nullopt;
        QMetaObject::invokeMethod(
            this, [resampled, count] { resampled(count); }, Qt::QueuedConnection);
        if (samples)
            recogniseLoaded(*samples, language, recognition, done);
    });
}

// With three recognitions asked for, the bound becomes 3 and numbers 1 to 3 count as abandoned;
// the next request gets 4 and runs normally. The queue is not touched: stale jobs still come up
// and return early.
void Qwen3ASRService::abandonRecognitions()
{
    // Only one worker and one recogniser fit in memory: the stale recognition stops itself at its
    // next piece instead of running beside a fresh one.
    m_abandonedThrough = m_started;
}

void Qwen3ASRService::recogniseLoaded(const std::vector<float> &samples, const QString &language,
                                      quint64 recognition, const Done &done)
{
    // The outer optional is empty when the recognition was given up on; otherwise the Result
    // inside holds the text or the error to answer with.
    std::optional<Result<QString>> text = [&]() -> std::optional<Result<QString>> {
        if (Result<void> loaded = ensureLoaded(); !loaded)
            return Result<QString>(loaded.error());
        if (!m_recognizer)
            return Result<QString>(Qwen3ASRError::make(Qwen3ASRError::kNotLoaded));
        return recognise(samples, language, recognition);
    }();
    // recognise() checks before each piece, so this second test catches a recognition abandoned
    // during its last piece or while the model was loading.
    if (!text || isAbandoned(recognition)) {
        print(QStringLiteral("已放弃超时的识别"));
        return;
    }
    QMetaObject::invokeMethod(
        this, [done, text = std::move(*text)] { done(text); }, Qt::QueuedConnection);
}

// Each second of audio uses 13 tokens and leaves room for 7 of text. With a limit of 512 that
// gives (512 - 64) / 20 = 22.4 seconds, about 358,400 samples. The lower bound keeps the result
// above zero, which pieceEnds() needs for its division.
size_t Qwen3ASRService::maxPieceSamples() const
{
    double seconds = m_options.maxPieceSeconds;
    if (seconds <= 0)
        seconds =
            double(PARLENDO_QWEN3_ASR_MAX_TOTAL_LEN - kPromptTokens) / (kAudioTokensPerSecond + kTextTokensPerSecond);
    return std::max<size_t>(kMinimumSamples, size_t(seconds * kSampleRate));
}

// Returns rising end positions, the last being the total length. Cuts fall at or before the
// nominal end, so no piece exceeds maxPiece. For 800,000 samples and a maximum of 320,000, three
// pieces are needed: the first nominal end is 266,666 and the search starts at 213,333. The
// remainder is then divided afresh from the actual cut. Empty audio gives the single end 0.
std::vector<size_t> Qwen3ASRService::pieceEnds(const std::vector<float> &samples, size_t maxPiece)
{
    std::vector<size_t> ends;
    size_t start = 0;
    while (samples.size() - start > maxPiece) {
        const size_t remaining = samples.size() - start;
        // Even pieces, so the last one is never a sliver.
        const size_t pieces = (remaining + maxPiece - 1) / maxPiece;
        const size_t nominal = start + remaining / pieces;
        const size_t searchFrom = nominal - size_t(double(nominal - start) * kCutSearchShare);
        // Stays the cut when the search range is shorter than one window, so each round still
        // moves forward.
        size_t cut = nominal;
        double quietest = INFINITY;
        // Windows of 1,600 samples advance by 800, so neighbours overlap by half. The cut goes to
        // the middle of the quietest one, leaving some quiet on both sides; among equally quiet
        // windows the earliest wins.
        for (size_t at = searchFrom; at + kCutWindow <= nominal; at += kCutWindow / 2) {
            double energy = 0;
            for (size_t i = at; i < at + kCutWindow; ++i)
                energy += double(samples[i]) * samples[i];
            if (energy < quietest) {
                quietest = energy;
                cut = at + kCutWindow / 2;
            }
        }
        ends.push_back(cut);
        start = cut;
    }
    ends.push_back(samples.size());
    return ends;
}

// Worker thread.
std::optional<Result<QString>> Qwen3ASRService::recognise(const std::vector<float> &samples,
                                                          const QString &language, quint64 recognition)
{
    const std::string languageOption = language.toStdString();
    QStringList texts;
    size_t start = 0;
    const std::vector<size_t> ends = pieceEnds(samples, maxPieceSamples());
    for (size_t index = 0; index < ends.size(); ++index) {
        // Called before the check, so an override that abandons the recognition here stops this
        // piece from being decoded.
        pieceStarting(index);
        if (isAbandoned(recognition))
            return std::nullopt;
        const size_t end = ends[index];
        std::vector<float> piece(samples.begin() + qsizetype(start), samples.begin() + qsizetype(end));
        start = end;
        if (piece.empty())
            continue;
        // A piece of 500 samples, for example, gets 1,100 zeros appended.
        if (piece.size() < kMinimumSamples)
            piece.resize(kMinimumSamples, 0.0f);
        try {
            // Each piece has a fresh stream, so the language has to be set every time. The handle
            // frees the stream at the end of the round, on an early return or an exception as
            // well.
            const SherpaStreamPtr stream(SherpaOnnxCreateOfflineStream(m_recognizer.get()));
            if (!stream)
                return Qwen3ASRError::make(Qwen3ASRError::kInferenceFailed, QStringLiteral("无法创建音频流"));
            if (!languageOption.empty())
                SherpaOnnxOfflineStreamSetOption(stream.get(), "language", languageOption.c_str());
            SherpaOnnxAcceptWaveformOffline(stream.get(), kSampleRate, piece.data(), int32_t(piece.size()));
            SherpaOnnxDecodeOfflineStream(m_recognizer.get(), stream.get());
            const SherpaResultPtr result(SherpaOnnxGetOfflineStreamResult(stream.get()));
            // A piece without a result adds no text and is not an error; blank texts are dropped
            // later by joinPieces().
            if (result && result->text)
                texts.append(QString::fromUtf8(result->text).trimmed());
        } catch (const std::exception &e) {
            // One failing piece fails the whole recognition: the texts gathered so far are
            // discarded, so a partial transcript is not passed off as complete.
            return Qwen3ASRError::make(Qwen3ASRError::kInferenceFailed, QString::fromUtf8(e.what()));
        }
    }
    return joinPieces(texts);
}

}  // namespace parlendo
