/*
 * Turns correction and scene requests into chat messages, makes sure the model is loaded, and runs
 * one generation per request on the loaded container. The three request methods go through
 * withContainer, which calls loadModel; requests that arrive during a load queue as waiters and
 * share its result. Generation state lives in shared pointers held by the callbacks, because these
 * run long after the request method has returned. A lifetime watch guards the callbacks that need
 * the back end itself.
 */
#include "correction/mlxcorrectionbackend.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "correction/machineinfo.h"
#include "correction/streamchunker.h"
#include "settings/correctionmodelinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace parlendo {

namespace {

const QString kGemmaFoldId = QStringLiteral("gemma-2-2b-jpn-q4");
const QString kGemmaSeparator = QStringLiteral("\n\n---\n音声認識のテキスト（修正のみ出力）:\n");

// Queues the work on the application object, so it runs from the event loop and never inside the
// caller. Code that follows a call to this has therefore finished before the work starts.
void postToGui(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

MLXGenerateParameters correctParameters() { return {512, 0.1, 1.0, std::nullopt, 0}; }

// Translation scales the token limit with the input: 10 characters give 104, raised to 128; 100
// give 464; from 1008 characters on the limit stays at 4096. Other modes use 512. The clamp runs
// on qsizetype before the cast, so a huge input cannot overflow the int.
MLXGenerateParameters streamingParameters(SessionMode mode, qsizetype inputCharacters)
{
    const int maxTokens =
        mode == SessionMode::translate ? int(std::clamp<qsizetype>(4 * inputCharacters + 64, 128, 4096)) : 512;
    // The repetition penalty 1.15 is also written out in the log line of correctStreaming; change
    // both together.
    return {maxTokens, 0.3, 0.9, 1.15, 32};
}

MLXGenerateParameters classifyParameters() { return {16, 0.0, 1.0, std::nullopt, 0}; }

}  // namespace

MLXCorrectionBackend::MLXCorrectionBackend(QString modelId, MLXRuntime &runtime, const MachineInfo &machine,
                                           std::function<PromptSettings()> promptSettings)
    : m_modelId(std::move(modelId)),
      m_runtime(runtime),
      m_machine(machine),
      m_promptSettings(std::move(promptSettings))
{}

MLXCorrectionBackend::~MLXCorrectionBackend()
{
    // The running stream holds its own reference to this flag, so it still sees the cancel after
    // the members are destroyed.
    m_cancelFlag->store(true);
    // Whoever waits for the load gets an answer; the load's own answer finds the back end gone.
    const Error gone = Error::make(QString::fromLatin1(kCancelledErrorCode), QStringLiteral("back end released"));
    // Posted rather than called, so no waiter runs while the object is half destroyed. The error
    // is captured by value for the same reason: the waiters run after this scope has ended.
    for (Completion &waiter : std::exchange(m_loadWaiters, {}))
        postToGui([waiter = std::move(waiter), gone] { waiter(gone); });
}

// Answers at once (through the event loop) if a container is held, joins a load under way, or else
// starts one. Each failure leaves m_container null and the waiter list empty, so a later call
// tries again from the start.
void MLXCorrectionBackend::loadModel(Completion done)
{
    if (m_container) {
        postToGui([done = std::move(done)] { done({}); });
        return;
    }
    m_loadWaiters.append(std::move(done));
    // A non-empty list is the only sign that a load is running. The first waiter starts the load,
    // and the second and later ones just wait.
    if (m_loadWaiters.size() > 1)
        return;  // a load is under way; it answers every waiter
    auto answer = [this, alive = m_lifetime.watch()](const Result<void> &result) {
        if (alive.expired())
            return;
        // The list is emptied before any waiter runs, so a waiter that calls loadModel after a
        // failure starts a new load instead of joining the finished one. The local copy also lets
        // the loop go on if a waiter releases the back end.
        const QList<Completion> waiters = std::exchange(m_loadWaiters, {});
        for (const Completion &waiter : waiters)
            waiter(result);
    };

    // Once per process, before the first load.
    if (m_runtime.cacheLimit() == 0) {
        // The runtime keeps the limit, so a second back end on the same runtime finds it non-zero
        // and skips this.
        m_runtime.setCacheLimit(kGpuCacheLimit);
        printLine(QStringLiteral("🍏 [AppleMLX] GPU cache limit set to 1 GB"));
    }
    printLine(QStringLiteral("🍏 [AppleMLX] 准备加载模型: ") + m_modelId);
    // A prefix test: "arm64" passes, while "aarch64", "x86_64" and the empty name of a failed
    // lookup are refused.
    if (!m_machine.hardwareName().startsWith(QLatin1String("arm"))) {
        printLine(QStringLiteral("❌ [AppleMLX] 仅支持 Apple Silicon 设备"));
        const Error error =
            CorrectionError::backendUnavailable(QStringLiteral("Apple MLX 仅支持 Apple Silicon 设备")).toError();
        return postToGui([answer, error] { answer(error); });
    }
    const QString folder = mlxModelPath(m_modelId);
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        printLine(QStringLiteral("❌ [AppleMLX] 模型文件未找到: ") + folder);
        const Error error = CorrectionError::modelNotDownloaded(m_modelId).toError();
        return postToGui([answer, error] { answer(error); });
    }
    m_runtime.load(folder,
                   [this, answer, alive = m_lifetime.watch()](Result<std::shared_ptr<MLXModelContainer>> loaded) {
                       if (alive.expired())
                           return;
                       if (!loaded)
                           return answer(loaded.error());
                       // Stored before the waiters are answered, since withContainer reads
                       // m_container as soon as it hears of success.
                       m_container = loaded.value();
                       printLine(QStringLiteral("✅ [AppleMLX] 模型加载成功"));
                       answer({});
                   });
}

// Calls exactly one of work and fail, once the load has answered. Neither runs inside this call,
// even when the model is already loaded.
void MLXCorrectionBackend::withContainer(std::function<void(std::shared_ptr<MLXModelContainer>)> work,
                                         std::function<void(Error)> fail)
{
    loadModel([this, alive = m_lifetime.watch(), work = std::move(work), fail](Result<void> loaded) {
        if (!loaded)
            return fail(loaded.error());
        // Success alone is not enough: an earlier waiter may have unloaded the model or released
        // the back end. The lifetime is tested first because reading m_container is only valid
        // while the back end exists.
        if (alive.expired() || !m_container)
            return fail(CorrectionError::backendUnavailable(QStringLiteral("MLX 模型未初始化")).toError());
        work(m_container);
    });
}

QList<MLXChatMessage> MLXCorrectionBackend::correctionMessages(const QString &system, const QString &user)
{
    QList<MLXChatMessage> messages;
    // Trimming only decides whether the message is sent; the text itself goes out unchanged.
    if (!system.trimmed().isEmpty())
        messages.append({QStringLiteral("system"), system});
    messages.append({QStringLiteral("user"), user});
    return messages;
}

// Builds the system and user text, reading the prompt settings anew for each request. For the
// folded model the result is an empty system text and a user text of system, separator, user, in
// that order; correctionMessages then drops the empty part.
std::pair<QString, QString> MLXCorrectionBackend::promptPair(const CorrectionRequest &request) const
{
    const CorrectionModelInfo entry = CorrectionModelInfo::find(m_modelId);
    QString system =
        buildSystemPrompt(entry.languageFocus, request.languageCode, request.mode, request.scene, m_promptSettings())
            .toString();
    QString user = buildUserMessage(request.text, request.mode, request.sourceText).toString();
    if (entry.id == kGemmaFoldId) {
        user = system + kGemmaSeparator + user;
        system.clear();
    }
    return {system, user};
}

void MLXCorrectionBackend::correct(const CorrectionRequest &request, TextCompletion done)
{
    const auto [system, user] = promptPair(request);
    printLine(QStringLiteral("🍏 [AppleMLX][Prompt] system='%1' | user='%2'").arg(graphemePrefix(system, 200), user));
    const QList<MLXChatMessage> messages = correctionMessages(system, user);
    withContainer(
        [messages, done](std::shared_ptr<MLXModelContainer> container) {
            auto output = std::make_shared<QString>();
            container->generate(
                messages, correctParameters(),
                [output](const QString &chunk) {
                    *output += chunk;
                    // Tests the whole text so far, not just the new piece, because a marker can be
                    // split over two pieces. On a match the cut text replaces the output and
                    // reading stops.
                    if (const std::optional<QString> cut = cutTrailingStopMarker(*output)) {
                        *output = *cut;
                        return false;
                    }
                    return true;
                },
                [output, done](Result<void> finished) {
                    if (!finished)
                        return done(finished.error());
                    printLine(
                        QStringLiteral("🍏 [AppleMLX] 解码完成，原始输出长度: %1 字符").arg(graphemeCount(*output)));
                    done(output->trimmed());
                });
        },
        [done](Error error) { done(std::move(error)); });
}

void MLXCorrectionBackend::correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done)
{
    const auto [system, user] = promptPair(request);
    const MLXGenerateParameters parameters = streamingParameters(request.mode, graphemeCount(request.text));
    printLine(QStringLiteral("🍏 [AppleMLX][Stream] maxTokens=%1 repPenalty=1.15 system='%2' | user='%3'")
                  .arg(QString::number(parameters.maxTokens), graphemePrefix(system, 80), graphemePrefix(user, 80)));
    const QList<MLXChatMessage> messages = correctionMessages(system, user);
    const SessionMode mode = request.mode;
    MLXRuntime &runtime = m_runtime;
    // The runtime is captured by reference on its own so that the completion need not go through
    // the back end to reach it.
    withContainer(
        [this, alive = m_lifetime.watch(), messages, parameters, mode, onChunk, done,
         &runtime](std::shared_ptr<MLXModelContainer> container) {
            std::shared_ptr<std::atomic<bool>> cancel = m_cancelFlag;
            // Cleared when generation starts, not when the request is made, so a cancel that
            // arrives while the model is still loading has no effect on this stream.
            cancel->store(false);
            auto chunker = std::make_shared<StreamChunker>(
                mode, [onChunk](const QString &text) { postToGui([onChunk, text] { onChunk(text); }); });
            container->generate(
                messages, parameters,
                [cancel, chunker](const QString &chunk) {
                    // Stopping here is not an error: the completion still runs and delivers what
                    // the chunker has gathered.
                    if (cancel->load()) {
                        printLine(QStringLiteral("🍏 [AppleMLX][Stream] 🛑 用户取消"));
                        return false;
                    }
                    if (chunk.isEmpty())
                        return true;
                    if (chunker->add(chunk))
                        return true;
                    if (chunker->looped())
                        printLine(
                            QStringLiteral("🍏 [AppleMLX][Stream] ⚠️ 检测到循环输出，提前终止"));
                    return false;
                },
                [chunker, done, alive, &runtime](Result<void> finished) {
                    // A failed generation reports only the error; the text gathered so far is
                    // dropped.
                    if (!finished)
                        return done(finished.error());
                    const QString final = chunker->finish();
                    // The runtime is only promised to outlive the back end, so it is left alone
                    // once the back end is gone.
                    if (!alive.expired())
                        runtime.clearCache();
                    printLine(QStringLiteral("🍏 [AppleMLX][Stream] 流式完成，输出 %1 字符").arg(graphemeCount(final)));
                    done(final.trimmed());
                });
        },
        [done](Error error) { done(std::move(error)); });
}

void MLXCorrectionBackend::cancelGeneration() { m_cancelFlag->store(true); }

// Collects the whole answer and returns it trimmed, with no stop marker cut and no cancel check;
// the 16-token limit keeps it short.
void MLXCorrectionBackend::classifyScene(const QString &appName, TextCompletion done)
{
    const PromptMessages prompt = sceneClassifierMessages(appName, m_modelId);
    const QList<MLXChatMessage> messages = correctionMessages(prompt.system.toString(), prompt.user.toString());
    withContainer(
        [messages, done](std::shared_ptr<MLXModelContainer> container) {
            auto output = std::make_shared<QString>();
            container->generate(
                messages, classifyParameters(),
                [output](const QString &chunk) {
                    *output += chunk;
                    return true;
                },
                [output, done](Result<void> finished) {
                    if (!finished)
                        return done(finished.error());
                    done(output->trimmed());
                });
        },
        [done](Error error) { done(std::move(error)); });
}

// Drops this object's reference only. A load still under way is not stopped and stores its
// container when it completes.
void MLXCorrectionBackend::unloadModel()
{
    if (!m_container)
        return;
    printLine(QStringLiteral("🍏 [AppleMLX] 正在释放模型..."));
    m_container.reset();
    printLine(QStringLiteral("🗑️ [AppleMLX] 卸载完成"));
}

}  // namespace parlendo
