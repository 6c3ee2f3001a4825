// The Whisper service on tiny generated models: loading with its fall-back, the model cache, and
// transcription with its errors and log lines.
#include "whispertest.h"

#include <QRegularExpression>
#include <QSemaphore>

#include <whisper.h>

#include <atomic>
#include <cmath>

namespace parlendo::test {
namespace {

class LocalWhisperServiceTest : public WhisperTest {};

// A factory that records each try and refuses the first `failures` of them.
struct CountingFactory {
    // Shared with the factories that make() returns, so the tries can still be read here after a
    // factory has been handed to a context or a service.
    std::shared_ptr<std::vector<bool>> flashAttention = std::make_shared<std::vector<bool>>();
    int failures = 0;

    // Copies `failures` when it is called, so the field has to be set first; a later change does
    // not reach a factory already made.
    WhisperContextFactory make() const
    {
        return [tries = flashAttention,
                failures = failures](const QString &path, const whisper_context_params &params) -> whisper_context * {
            // Recorded before the comparison, so the size counts the current try. With failures =
            // 1 the first call sees 1 <= 1 and refuses, the second sees 2 <= 1 and goes on to the
            // real factory.
            tries->push_back(params.flash_attn);
            if (int(tries->size()) <= failures)
                return nullptr;
            return defaultWhisperContextFactory()(path, params);
        };
    }
};

// Keeps only the lines with a date stamp, in their order and stripped of it. Lines stamped with
// elapsed seconds instead do not match and drop out, so tests look for those in the full list.
QStringList messagesOf(const QStringList &printed)
{
    // "[ParlendoAi][Whisper] 2026-01-01 12:00:00 +0000 message" → "message"
    QStringList out;
    const QRegularExpression dated(
        QStringLiteral("^\\[ParlendoAi\\]\\[Whisper\\] \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000 (.*)$"));
    for (const QString &line : printed) {
        const QRegularExpressionMatch match = dated.match(line);
        if (match.hasMatch())
            out << match.captured(1);
    }
    return out;
}

TEST_F(LocalWhisperServiceTest, FlashAttentionIsTriedFirstAndDroppedOnlyWhenTheModelDoesNotLoadWithIt)
{
    installModel(QStringLiteral("base"));
    struct Case {
        const char *name;
        int failures;
        std::vector<bool> tries;
        bool loaded;
        QStringList log;
    };
    const QString path = LocalWhisperService::modelPath(QStringLiteral("base"));
    // Each row gives the number of refusals, the flash attention setting of each try and the lines
    // expected. Two refusals use up both tries, as there is no third.
    const Case cases[] = {
        {"loads with it",
         0,
         {true},
         true,
         {QStringLiteral("createContext 开始 path=") + path, QStringLiteral("createContext 成功 (flash_attn=true)")}},
        {"loads without it",
         1,
         {true, false},
         true,
         {QStringLiteral("createContext 开始 path=") + path,
          QStringLiteral("createContext flash_attn=true 失败，改用 flash_attn=false 重试"),
          QStringLiteral("createContext 成功 (flash_attn=false)")}},
        {"loads neither way",
         2,
         {true, false},
         false,
         {QStringLiteral("createContext 开始 path=") + path,
          QStringLiteral("createContext flash_attn=true 失败，改用 flash_attn=false 重试"),
          QStringLiteral("createContext 彻底失败，whisper_init 两次均返回 nil")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        CountingFactory factory;
        factory.failures = c.failures;
        const auto context = WhisperContext::createContext(path, factory.make());
        EXPECT_EQ(*factory.flashAttention, c.tries);
        EXPECT_EQ(messagesOf(lines), c.log);
        ASSERT_EQ(context.ok(), c.loaded);
        // Flash attention is in use exactly when the first try succeeded, so the flag must come
        // from the try that loaded.
        if (context)
            EXPECT_EQ(context.value()->usesFlashAttention(), c.failures == 0);
        else
            EXPECT_EQ(context.error().message,
                      QStringLiteral("无法加载 Whisper 模型（文件损坏、格式不兼容或路径无效）。路径：") + path);
    }
}

TEST_F(LocalWhisperServiceTest, TranscribesARecordingThroughTheWorkerWithTheSessionLogLines)
{
    // The model's text starts with a blank, which the answer and the length of 11 logged below no
    // longer have.
    installModel(QStringLiteral("base"), QStringLiteral(" hello world"));
    LocalWhisperService service;
    Answers answers;
    service.transcribe(oneSecondAt(48000), QStringLiteral("base"), QStringLiteral("en"), 48000, answers.log(),
                       answers.completion());
    EXPECT_TRUE(answers.results.empty()) << "the recognition runs later, off the calling thread";
    ASSERT_TRUE(answers.waitForCompletion());

    ASSERT_EQ(answers.results.size(), 1u);
    ASSERT_TRUE(answers.results[0].ok()) << answers.results[0].error().logText().toStdString();
    EXPECT_EQ(answers.results[0].value(), QStringLiteral("hello world"));
    // These lines go to the caller's log callback, apart from the service's own printed lines. One
    // second at 48 kHz becomes 16000 samples, which is where the 1.0s comes from.
    EXPECT_EQ(answers.logs, (QStringList{QStringLiteral("whisper-local: 重采样 4 buffers (48000Hz → 16kHz)"),
                                         QStringLiteral("whisper-local: 16000 samples (1.0s), 准备模型..."),
                                         QStringLiteral("whisper-local: 结果 'hello world'")}));
    EXPECT_EQ(service.cachedModelId(), QStringLiteral("base"));

    const QStringList messages = messagesOf(lines);
    EXPECT_TRUE(messages.contains(QStringLiteral("fullTranscribe 开始 samples=16000 (~1.00s) lang=en threads=%1")
                                      .arg(WhisperContext::threadCount())));
    EXPECT_TRUE(messages.contains(QStringLiteral("fullTranscribe whisper_full 完成 rc=0")));
    EXPECT_TRUE(messages.contains(QStringLiteral("getTranscription 段数=1")));
    EXPECT_TRUE(messages.contains(QStringLiteral("getTranscription 文本长度=11 预览=hello world")));
    // Two lines carry elapsed seconds in place of a date. The number varies from run to run, so
    // the filter checks its form and the comparisons only the text after it.
    const QStringList timed =
        lines.filter(QRegularExpression(QStringLiteral("^\\[ParlendoAi\\]\\[Whisper\\] \\+\\d+\\.\\d{3}s ")));
    ASSERT_EQ(timed.size(), 2);
    EXPECT_TRUE(timed[0].endsWith(QStringLiteral(" transcribe 入口 modelId=base path=")
                                  + LocalWhisperService::modelPath(QStringLiteral("base"))
                                  + QStringLiteral(" thread=main")));
    EXPECT_TRUE(timed[1].endsWith(QStringLiteral("s 获取 context 成功，开始 fullTranscribe")));
}

TEST_F(LocalWhisperServiceTest, FailuresCarryTheirCodeAndText)
{
    // This model recognises blanks only. It also serves the row without audio, where a missing
    // file would itself be a failure and hide the one that is meant.
    installModel(QStringLiteral("quiet"), QStringLiteral("   "));
    installGarbage(QStringLiteral("broken"));
    struct Case {
        const char *name;
        const char *model;
        std::vector<AudioBuffer> buffers;
        // Tells whether the failure is answered before transcribe() returns or only later, from
        // the worker.
        bool answeredInsideTheCall;
        QString code;
        QString message;
    };
    const QString brokenPath = LocalWhisperService::modelPath(QStringLiteral("broken"));
    const Case cases[] = {
        {"model file missing", "small", oneSecondAt(16000), true, WhisperServiceError::kCode0,
         QStringLiteral("模型未下载: small")},
        {"no audio to resample", "quiet", {}, true, WhisperServiceError::kCode1, QStringLiteral("音频重采样失败")},
        {"only white space recognised", "quiet", oneSecondAt(16000), false, WhisperServiceError::kCode2,
         QStringLiteral("未识别到语音")},
        {"model file damaged", "broken", oneSecondAt(16000), false, WhisperError::kCouldNotInitializeContext,
         QStringLiteral("无法加载 Whisper 模型（文件损坏、格式不兼容或路径无效）。路径：") + brokenPath},
    };
    LocalWhisperService service;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        service.transcribe(c.buffers, QString::fromUtf8(c.model), QStringLiteral("auto"), 16000, answers.log(),
                           answers.completion());
        // Looked at before any events are processed: a failure found inside the call has already
        // answered, while one from the worker cannot have arrived yet.
        EXPECT_EQ(answers.results.size(), c.answeredInsideTheCall ? 1u : 0u);
        ASSERT_TRUE(answers.waitForCompletion());
        ASSERT_EQ(answers.results.size(), 1u);
        ASSERT_FALSE(answers.results[0].ok());
        EXPECT_EQ(answers.results[0].error().code, c.code);
        EXPECT_EQ(answers.results[0].error().message, c.message);
    }
}

TEST_F(LocalWhisperServiceTest, AModelThatCannotLoadLogsItsOwnDescriptionAndKeepsTheCache)
{
    installModel(QStringLiteral("base"));
    installGarbage(QStringLiteral("broken"));
    LocalWhisperService service;
    {
        Answers answers;
        service.transcribe(oneSecondAt(16000), QStringLiteral("base"), QStringLiteral("en"), 16000, answers.log(),
                           answers.completion());
        ASSERT_TRUE(answers.waitForCompletion());
    }
    Answers answers;
    service.transcribe(oneSecondAt(16000), QStringLiteral("broken"), QStringLiteral("en"), 16000, answers.log(),
                       answers.completion());
    ASSERT_TRUE(answers.waitForCompletion());
    // The log gets the error's own description with the path in quotes, not the message that the
    // answer carries.
    EXPECT_EQ(answers.logs.last(), QStringLiteral("whisper-local: 加载模型失败 couldNotInitializeContext(path: \"")
                                       + LocalWhisperService::modelPath(QStringLiteral("broken"))
                                       + QStringLiteral("\")"));
    // A failed load must not push out the model that works, so the cache still names the first
    // one.
    EXPECT_EQ(service.cachedModelId(), QStringLiteral("base"));
}

TEST_F(LocalWhisperServiceTest, SwitchingModelsReleasesTheOldContextAndUnloadingFreesTheLast)
{
    installModel(QStringLiteral("a"));
    installModel(QStringLiteral("b"));
    CountingFactory factory;
    LocalWhisperService service(factory.make());
    // Waits for a context by running this thread's event loop, which delivers the answer. The
    // model has to load, as the value is taken unchecked. The local answer dies with the call, so
    // a caller that keeps only a weak_ptr leaves the cache as the context's owner.
    const auto load = [&](const QString &id) {
        std::optional<Result<std::shared_ptr<WhisperContext>>> answer;
        service.getContext(id, [&](Result<std::shared_ptr<WhisperContext>> context) { answer = std::move(context); });
        while (!answer)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return answer->value();
    };

    std::weak_ptr<WhisperContext> first = load(QStringLiteral("a"));
    EXPECT_FALSE(first.expired()) << "the cache holds it";
    EXPECT_EQ(load(QStringLiteral("a")).get(), first.lock().get()) << "asked again, the loaded one serves";
    // One factory call is one load, because nothing is refused here and the first try succeeds.
    EXPECT_EQ(factory.flashAttention->size(), 1u);

    std::weak_ptr<WhisperContext> second = load(QStringLiteral("b"));
    EXPECT_TRUE(first.expired()) << "released once another model is loaded";
    EXPECT_EQ(service.cachedModelId(), QStringLiteral("b"));
    // The earlier context was freed, not kept in reserve: switching back costs a third load and
    // releases b in turn.
    load(QStringLiteral("a"));
    EXPECT_EQ(factory.flashAttention->size(), 3u) << "a is loaded again";
    EXPECT_TRUE(second.expired());

    std::weak_ptr<WhisperContext> third = load(QStringLiteral("a"));
    service.unloadModel();
    // The cache is empty as soon as unloadModel() returns, though the context itself goes later.
    EXPECT_EQ(service.cachedModelId(), QString());
    EXPECT_TRUE(lines.contains(QStringLiteral("[ParlendoAi][Whisper] 模型已从内存卸载")));
    // Freed on the worker; a load queued behind the release shows it has happened.
    load(QStringLiteral("b"));
    EXPECT_TRUE(third.expired());
}

TEST_F(LocalWhisperServiceTest, ADeletedModelStaysLoadedButIsNoLongerOfferedOrUsed)
{
    installModel(QStringLiteral("base"));
    LocalWhisperService service;
    {
        Answers answers;
        service.transcribe(oneSecondAt(16000), QStringLiteral("base"), QStringLiteral("en"), 16000, answers.log(),
                           answers.completion());
        ASSERT_TRUE(answers.waitForCompletion());
    }
    // Removes the file but leaves the context in memory, so file and cache disagree from here on.
    LocalWhisperService::deleteModel(QStringLiteral("base"));
    LocalWhisperService::deleteModel(QStringLiteral("never-there"));  // nothing to report
    EXPECT_FALSE(LocalWhisperService::isModelDownloaded(QStringLiteral("base")));
    EXPECT_EQ(service.cachedModelId(), QStringLiteral("base"));

    Answers answers;
    service.transcribe(oneSecondAt(16000), QStringLiteral("base"), QStringLiteral("en"), 16000, answers.log(),
                       answers.completion());
    // No waiting here: the missing file is answered inside the call, even though the model is
    // still loaded and could have served.
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_EQ(answers.results[0].error().code, WhisperServiceError::kCode0);
}

TEST_F(LocalWhisperServiceTest, WarmUpLoadsAPresentModelAndPrintsTheOutcome)
{
    installModel(QStringLiteral("base"));
    installGarbage(QStringLiteral("broken"));
    LocalWhisperService service;
    service.warmUpModel(QStringLiteral("missing"));  // nothing happens
    service.warmUpModel(QStringLiteral("broken"));
    service.warmUpModel(QStringLiteral("base"));
    // Jobs run in order: once a context request queued behind them answers, both are done.
    bool answered = false;
    service.getContext(QStringLiteral("base"), [&](auto) { answered = true; });
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The missing model leaves no line at all. The broken one comes first, in the order of the
    // calls, and does not keep the next from loading.
    EXPECT_EQ(
        lines.filter(QStringLiteral("模型预热")),
        (QStringList{
            QStringLiteral(
                "[ParlendoAi][Whisper] 模型预热失败: 无法加载 Whisper 模型（文件损坏、格式不兼容或路径无效）。路径：")
                + LocalWhisperService::modelPath(QStringLiteral("broken")),
            QStringLiteral("[ParlendoAi][Whisper] 模型预热成功: base")}));
}

// A time-out gives up on a long recording at any stage of its preparation or run: it goes no
// further (whisper never starts on a recording given up on before), answers that it was cancelled,
// and the next dictation's recognition follows at once.
TEST_F(LocalWhisperServiceTest, ACancelledRecognitionGoesNoFurtherAndTheNextFollows)
{
    using Stage = LocalWhisperService::Stage;
    installModel(QStringLiteral("base"));
    // A recording given up before whisper runs leaves one start line, from the recording after it.
    // One given up while whisper runs has already logged its own, which makes two.
    const struct {
        const char *name;
        Stage cancelledAt;
        int whisperStarts;  // fullTranscribe lines: the second recording's, and the first's if it began
    } cases[] = {
        {"while resampling", Stage::resampling, 1},
        {"while loading the model", Stage::loading, 1},
        {"while computing the spectrogram", Stage::spectrogram, 1},
        {"while whisper runs", Stage::recognition, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        LocalWhisperService service;
        Answers abandoned;
        Answers next;
        // The worker waits at the stage until the time-out has given up on the recording and the
        // next one is queued behind it.
        QSemaphore gaveUp;
        std::vector<Stage> reached;  // worker thread, read once both have answered
        // Runs on the worker thread as each stage is reached. `first` lives in the observer and is
        // cleared at the first hit, so only the long recording is held and the one after it passes
        // the same stage freely.
        service.setStageObserver([&, first = true](Stage stage) mutable {
            reached.push_back(stage);
            if (!first || stage != c.cancelledAt)
                return;
            first = false;
            // Posted to the thread of the service, which gets to it while waitForCompletion()
            // below is processing events. The worker stands in acquire() meanwhile, so cancelling
            // and queueing both happen before the stage continues.
            QMetaObject::invokeMethod(
                &service,
                [&] {
                    // Cancelling comes before the next transcribe(), because it must hit the long
                    // recording and leave the new one alone.
                    service.cancelTranscription();
                    service.transcribe(oneSecondAt(48000), QStringLiteral("base"), QStringLiteral("en"), 48000,
                                       next.log(), next.completion());
                    gaveUp.release();
                },
                Qt::QueuedConnection);
            gaveUp.acquire();
        });
        // Ten minutes at 48 kHz in buffers of a tenth of a second, as the capture hands them over.
        std::vector<AudioBuffer> tenMinutes;
        // 6000 buffers of 4800 samples; the sign changes from buffer to buffer, so the sound is a
        // slow square wave and not a constant level.
        for (int i = 0; i < 6000; ++i)
            tenMinutes.push_back(AudioBuffer::mono(std::vector<float>(4800, 0.05f * float(i % 2 ? 1 : -1))));
        service.transcribe(std::move(tenMinutes), QStringLiteral("base"), QStringLiteral("en"), 48000, abandoned.log(),
                           abandoned.completion());

        ASSERT_TRUE(abandoned.waitForCompletion());
        ASSERT_FALSE(abandoned.results.front().ok());
        EXPECT_EQ(abandoned.results.front().error().code, WhisperServiceError::kCancelled);
        ASSERT_TRUE(next.waitForCompletion());
        ASSERT_TRUE(next.results.front().ok()) << next.results.front().error().logText().toStdString();
        EXPECT_EQ(next.results.front().value(), QStringLiteral("hello world"));

        const std::vector<Stage> all{Stage::resampling, Stage::loading, Stage::spectrogram, Stage::recognition};
        // Everything up to and including the stage of the cancellation, then a full run. For
        // loading that is resampling and loading, and after them all four stages.
        std::vector<Stage> expected(all.begin(), std::find(all.begin(), all.end(), c.cancelledAt) + 1);
        expected.insert(expected.end(), all.begin(), all.end());
        EXPECT_EQ(reached, expected) << "the first recording stops at the stage it was given up in";
        const QStringList messages = messagesOf(lines);
        EXPECT_EQ(messages.filter(QStringLiteral("fullTranscribe 开始")).size(), c.whisperStarts);
        // Only the second recording reaches a proper end; an aborted whisper run must not report
        // rc=0.
        EXPECT_EQ(messages.filter(QStringLiteral("whisper_full 完成 rc=0")).size(), 1);
    }
}

// The spectrogram computed here is whisper's own: a model of random weights, whose language
// guess moves with any change of its input, guesses alike from both.
TEST_F(LocalWhisperServiceTest, TheSpectrogramComputedHereIsWhispersOwn)
{
    // Detecting a language needs a multilingual model; whisper refuses it for an English-only one.
    TinyWhisperOptions options;
    options.multilingual = true;
    options.fileName = QStringLiteral("ggml-random.bin");
    const Result<QString> path = generateTinyWhisper(LocalWhisperService::modelsDirectory(), options);
    ASSERT_TRUE(path.ok()) << path.error().logText().toStdString();
    whisper_context *raw = nullptr;
    // Lends the test whisper's raw pointer. The WhisperContext made from it remains the owner, so
    // it must not be freed here nor used after the context is gone.
    const WhisperContextFactory keepRaw = [&raw](const QString &file, const whisper_context_params &params) {
        raw = defaultWhisperContextFactory()(file, params);
        return raw;
    };
    const Result<std::shared_ptr<WhisperContext>> context = WhisperContext::createContext(path.value(), keepRaw);
    ASSERT_TRUE(context.ok());
    std::vector<float> sound(16000 * 3);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = 0.3f * std::sin(float(i) * 0.05f) * std::sin(float(i) * 0.0007f) + 0.01f * float(i % 7);
    // One probability for each language id from 0 to the maximum, hence the + 1. The detection
    // encodes the spectrogram currently held by the context, so one has to be set before each
    // call.
    const auto guesses = [raw] {
        std::vector<float> probabilities(size_t(whisper_lang_max_id() + 1));
        EXPECT_GE(whisper_lang_auto_detect(raw, 0, 2, probabilities.data()), 0);
        return probabilities;
    };

    // First whisper computes the spectrogram itself; then the one from spectrogram() replaces it
    // through whisper_set_mel(), and the two guesses must agree.
    ASSERT_EQ(whisper_pcm_to_mel(raw, sound.data(), int(sound.size()), 2), 0);
    const std::vector<float> fromWhisper = guesses();
    const std::optional<WhisperMel> mel = context.value()->spectrogram(sound, [] { return false; });
    ASSERT_TRUE(mel.has_value());
    // For 48000 samples this is 1 + 47800 / 160 = 1 + 298 = 299 frames; the integer division drops
    // the part step at the end.
    EXPECT_EQ(mel->audioFrames, 1 + (int(sound.size()) + 200 - 400) / 160);
    ASSERT_EQ(whisper_set_mel(raw, mel->data.data(), mel->frames, mel->bands), 0);
    const std::vector<float> fromHere = guesses();
    for (size_t i = 0; i < fromHere.size(); ++i)
        EXPECT_NEAR(fromHere[i], fromWhisper[i], 1e-6) << i;

    // The counter-check: if half the loudness gave the same guess, the agreement above would prove
    // nothing.
    std::vector<float> quieter(sound);
    for (float &sample : quieter)
        sample *= 0.5f;
    ASSERT_EQ(whisper_pcm_to_mel(raw, quieter.data(), int(quieter.size()), 2), 0);
    EXPECT_NE(guesses(), fromWhisper) << "the guess follows the input";
}

// The spectrogram of a long recording stops within a few hundred frames of each thread once asked.
TEST_F(LocalWhisperServiceTest, TheSpectrogramStopsWhenAsked)
{
    installModel(QStringLiteral("base"));
    const Result<WhisperMelFilters> filters =
        readWhisperMelFilters(LocalWhisperService::modelPath(QStringLiteral("base")));
    ASSERT_TRUE(filters.ok()) << filters.error().logText().toStdString();
    const std::vector<float> tenMinutes(16000 * 600, 0.05f);
    std::atomic<int> asked = 0;
    EXPECT_FALSE(computeWhisperMel(tenMinutes, filters.value(), 4, [&asked] { return ++asked >= 2; }).has_value());
    // Each of the four threads asks once before its first frame and stops at its next question.
    EXPECT_LE(asked.load(), 8);
    EXPECT_FALSE(readWhisperMelFilters(QString()).ok());
}

TEST_F(LocalWhisperServiceTest, AnAbortStopsTheEncoderInsideItsPass)
{
    installModel(QStringLiteral("base"));
    whisper_context *raw = nullptr;
    const WhisperContextFactory keepRaw = [&raw](const QString &path, const whisper_context_params &params) {
        raw = defaultWhisperContextFactory()(path, params);
        return raw;
    };
    const Result<std::shared_ptr<WhisperContext>> context =
        WhisperContext::createContext(LocalWhisperService::modelPath(QStringLiteral("base")), keepRaw);
    ASSERT_TRUE(context.ok());
    // whisper_get_timings() hands over an allocated struct, so it is deleted here. The check after
    // the aborted run holds only if fullTranscribe() starts with fresh timings; time left over
    // from the first run would count as a finished pass.
    const auto completedPass = [&raw] {
        const std::unique_ptr<whisper_timings> timings(whisper_get_timings(raw));
        return timings->encode_ms > 0.0f;
    };
    // Thirty seconds is the length of whisper's window, so the sound fills one encoder pass.
    const std::vector<float> thirtySeconds(16000 * 30, 0.01f);

    context.value()->fullTranscribe(thirtySeconds, QStringLiteral("en"), [] { return false; });
    ASSERT_TRUE(completedPass()) << "a recognition left to run completes its encoder pass";

    // Raised before whisper starts: no pass may run to its end, the first check stops it.
    context.value()->fullTranscribe(thirtySeconds, QStringLiteral("en"), [] { return true; });
    EXPECT_FALSE(completedPass());
    // The text of the earlier run must not show through after an aborted one.
    EXPECT_TRUE(context.value()->transcription().isEmpty());

    context.value()->fullTranscribe(thirtySeconds, QStringLiteral("en"), [] { return false; });
    EXPECT_EQ(context.value()->transcription(), QStringLiteral("hello world")) << "the context works on after an abort";
}

TEST_F(LocalWhisperServiceTest, DeletingTheServiceDuringARecognitionAbortsItWithoutAnAnswer)
{
    installModel(QStringLiteral("base"));
    // Declared outside the block, so it outlives the service and can tell whether an answer came
    // after all.
    Answers answers;
    {
        LocalWhisperService service;
        service.transcribe(oneSecondAt(16000, 1), QStringLiteral("base"), QStringLiteral("en"), 16000, answers.log(),
                           answers.completion());
    }
    // Any answer still queued for this thread would be delivered now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.results.empty());
}

}  // namespace
}  // namespace parlendo::test
