/*
 * Turns correction and classification requests into prompts, makes sure the model is loaded, and
 * runs them as jobs on the worker thread. A request passes through loadModel first, then its
 * generation is queued, and the answer is posted back to the GUI thread. State belongs to the GUI
 * thread; the atomic cancel flags are what both threads touch. Jobs and callbacks hold State by
 * shared pointer, so completions can still be answered after the back end is destroyed.
 */
#include "correction/llamacorrectionbackend.h"

#include "core/graphemes.h"
#include "core/log.h"
#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "correction/llamaworker.h"
#include "settings/correctionmodelinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <vector>

namespace parlendo {

namespace {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Queued even when called on the GUI thread, so a completion never runs inside the call that
// posted it.
void postToGui(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

Error cancelled()
{
    return Error::make(QString::fromLatin1(kCancelledErrorCode), QStringLiteral("generation cancelled"));
}

}  // namespace

// The GUI-thread side, shared with the jobs in flight so that their answers still reach their
// callers after the back end is gone.
struct LlamaCorrectionBackend::State {
    // One attempt to load; unloading abandons it (its waiters are answered with a cancellation
    // once it ends, and the model it loaded is freed by the unload queued behind it).
    struct LoadAttempt {
        QList<Completion> waiters;
        bool abandoned = false;
    };

    bool loaded = false;
    bool released = false;
    std::shared_ptr<LoadAttempt> load;
    CancelFlag current;                                     // the latest correct or correctStreaming
    // Weak, so the list does not keep a flag alive after its generation is done; newFlag drops the
    // expired entries.
    std::vector<std::weak_ptr<std::atomic<bool>>> running;  // every generation not answered yet

    CancelFlag newFlag()
    {
        std::erase_if(running, [](const auto &flag) { return flag.expired(); });
        auto flag = std::make_shared<std::atomic<bool>>(false);
        running.push_back(flag);
        return flag;
    }

    void cancelAll()
    {
        for (const auto &weak : running) {
            if (const CancelFlag flag = weak.lock())
                flag->store(true);
        }
        current.reset();
    }

    void finishLoad(const std::shared_ptr<LoadAttempt> &attempt, Result<void> result)
    {
        // After an unload, load may be empty or already hold a newer attempt, which must stay. It
        // is cleared before the waiters run, so a waiter that calls loadModel again does not
        // append to the list being walked.
        if (load == attempt)
            load.reset();
        if (attempt->abandoned) {
            // Even a load that succeeded counts as cancelled here, and loaded stays false, because
            // the unload queued behind it frees the model.
            result = cancelled();
        } else if (result) {
            loaded = true;
            printLine(QStringLiteral("✅ [LlamaCpp] 模型加载成功"));
        } else {
            printLine(QStringLiteral("❌ [LlamaCpp] ") + result.error().detail);
        }
        for (const Completion &done : attempt->waiters)
            done(result);
    }
};

// The worker is declared before the thread, so it exists when the thread's abort function takes
// its raw pointer.
LlamaCorrectionBackend::LlamaCorrectionBackend(QString modelId, std::function<PromptSettings()> promptSettings)
    : m_modelId(std::move(modelId)),
      m_promptSettings(std::move(promptSettings)),
      m_state(std::make_shared<State>()),
      m_worker(std::make_unique<LlamaWorker>()),
      m_thread(QStringLiteral("llama-") + m_modelId, [worker = m_worker.get()] { worker->abortAll(); })
{}

LlamaCorrectionBackend::~LlamaCorrectionBackend()
{
    // Set before anything else, so load completions that still arrive see it and keep away from
    // the destroyed object.
    m_state->released = true;
    m_state->cancelAll();
    m_state->loaded = false;
    if (m_state->load)
        m_state->load->abandoned = true;
    // The running job ends early; the queued ones answer through their onDropped.
    m_thread.stop();
    const auto unload = [worker = m_worker.get()] { worker->unload(); };
    // Given both as the job and as its dropped handler, so the model is freed whichever of the two
    // the stopped thread calls.
    m_thread.post(unload, unload);
}

int LlamaCorrectionBackend::heldModelCount() { return LlamaWorker::heldModelCount(); }

bool LlamaCorrectionBackend::isLoaded() const { return m_state->loaded; }

int LlamaCorrectionBackend::lastKeptPromptTokens() const { return m_worker->lastKeptTokens(); }

void LlamaCorrectionBackend::loadModel(Completion done)
{
    if (m_state->loaded) {
        postToGui([done = std::move(done)] { done({}); });
        return;
    }
    // Requests that come during a load join it as waiters and share its result, so the file is
    // loaded once.
    if (m_state->load) {
        m_state->load->waiters.append(std::move(done));
        return;
    }
    printLine(QStringLiteral("🦙 [LlamaCpp] 准备加载模型: ") + m_modelId);
    const QString path = ggufModelPath(m_modelId);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        printLine(QStringLiteral("❌ [LlamaCpp] 模型文件未找到: ") + path);
        const Error error = CorrectionError::modelNotDownloaded(m_modelId).toError();
        postToGui([done = std::move(done), error] { done(error); });
        return;
    }
    auto attempt = std::make_shared<State::LoadAttempt>();
    attempt->waiters.append(std::move(done));
    m_state->load = attempt;
    // Runs on the worker thread, or when the job is dropped. It captures the state and the attempt
    // but not the back end, and leaves all changes to finishLoad on the GUI thread.
    const auto finish = [state = m_state, attempt](Result<void> result) {
        postToGui([state, attempt, result] { state->finishLoad(attempt, result); });
    };
    m_thread.post([worker = m_worker.get(), path, finish] { finish(worker->load(path)); },
                  [finish] { finish(cancelled()); });
}

void LlamaCorrectionBackend::correct(const CorrectionRequest &request, TextCompletion done)
{
    generate(request, nullptr, std::move(done));
}

void LlamaCorrectionBackend::correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk,
                                              TextCompletion done)
{
    // generate tells streaming from plain correction by whether a handler is set, so a missing one
    // becomes a handler that does nothing and the request keeps its streaming kind.
    generate(
        request, onChunk ? std::move(onChunk) : [](const QString &) {}, std::move(done));
}

void LlamaCorrectionBackend::generate(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done)
{
    LlamaGeneration generation;
    generation.kind = onChunk ? LlamaGeneration::Kind::streaming : LlamaGeneration::Kind::correct;
    generation.prompt = correctionPrompt(m_modelId, request, m_promptSettings());
    generation.mode = request.mode;
    generation.inputCharacters = graphemeCount(request.text);
    if (onChunk) {
        // Pieces take the same event queue as the final answer, so those handed out during the
        // generation reach onChunk before done runs.
        generation.handOut = [onChunk](const QString &text) { postToGui([onChunk, text] { onChunk(text); }); };
    }
    // The flag exists from the call on, so a cancel issued while the model still loads counts too.
    if (m_state->current)
        m_state->current->store(true);
    generation.cancel = m_state->newFlag();
    m_state->current = generation.cancel;
    runWhenLoaded(std::move(generation), std::move(done));
}

void LlamaCorrectionBackend::runWhenLoaded(LlamaGeneration generation, TextCompletion done)
{
    // `this` is used only while the back end lives: releasing it sets `released` first.
    loadModel([this, state = m_state, generation = std::move(generation), done = std::move(done)](Result<void> loaded) {
        if (!loaded)
            return done(loaded.error());
        // The load may have taken long enough for a cancel or a release to come in between. A
        // later cancel still works, since the queued copy of the generation shares the same flag.
        if (state->released || generation.cancel->load())
            return done(cancelled());
        m_thread.post(
            [worker = m_worker.get(), generation, done] {
                const Result<QString> result = worker->generate(generation);
                postToGui([done, result] { done(result); });
            },
            [done] { postToGui([done] { done(cancelled()); }); });
    });
}

void LlamaCorrectionBackend::cancelGeneration()
{
    if (m_state->current)
        m_state->current->store(true);
    m_state->current.reset();
}

// The flag goes into running but not into current, so a new correction or cancelGeneration leaves
// the classification alone, while cancelAll still reaches it.
void LlamaCorrectionBackend::classifyScene(const QString &appName, TextCompletion done)
{
    LlamaGeneration generation;
    generation.kind = LlamaGeneration::Kind::classify;
    generation.prompt = sceneClassifierPrompt(appName, m_modelId);
    generation.cancel = m_state->newFlag();
    runWhenLoaded(std::move(generation), std::move(done));
}

void LlamaCorrectionBackend::unloadModel()
{
    m_state->cancelAll();
    const bool wasLoaded = m_state->loaded;
    const bool wasLoading = m_state->load != nullptr;
    if (!wasLoaded && !wasLoading)
        return;
    // Letting go of the attempt lets a loadModel right after this start a new one, whose job is
    // queued behind the unload. The old attempt lives on in its own job, which answers its
    // waiters.
    if (wasLoading) {
        m_state->load->abandoned = true;
        m_state->load.reset();
    }
    if (wasLoaded)
        printLine(QStringLiteral("🦙 [LlamaCpp] 正在卸载模型并释放内存..."));
    m_state->loaded = false;
    // Freed on the worker thread once the cancelled generation has left the context.
    m_thread.post([worker = m_worker.get(), wasLoaded] {
        // An unload during loading is queued too, since that load may still finish and leave a
        // model to free; it just prints nothing.
        if (worker->unload() && wasLoaded)
            printLine(QStringLiteral("🗑️ [LlamaCpp] 卸载完成"));
    });
}

void LlamaCorrectionBackend::warmUp(const CorrectionRequest &likely, Completion done)
{
    // Built before the load starts, so the primed prompt reflects the settings at the time of the
    // call.
    const PromptText prompt = correctionPrompt(m_modelId, likely, m_promptSettings());
    // `this` is used only while the back end lives: releasing it sets `released` first.
    loadModel([this, state = m_state, prompt, done = std::move(done)](Result<void> loaded) {
        if (!loaded || state->released)
            return done(loaded);
        m_thread.post(
            [worker = m_worker.get(), prompt, done] {
                const Result<void> primed = worker->prime(prompt);
                postToGui([done, primed] { done(primed); });
            },
            [done] { postToGui([done] { done(cancelled()); }); });
    });
}

PromptText LlamaCorrectionBackend::correctionPrompt(const QString &modelId, const CorrectionRequest &request,
                                                    const PromptSettings &settings)
{
    const CorrectionModelInfo entry = CorrectionModelInfo::find(modelId);
    const PromptText system =
        buildSystemPrompt(entry.languageFocus, request.languageCode, request.mode, request.scene, settings);
    const PromptText user = buildUserMessage(request.text, request.mode, request.sourceText);
    switch (chatFamily(modelId)) {
    case ChatFamily::llama3:
        return llama3ChatTemplate(system, user);
    case ChatFamily::gemma:
        // This format gets no system turn: the system prompt opens the user turn, and a separator
        // line sets it off from the dictated text.
        return PromptText::fixed(QStringLiteral("<start_of_turn>user\n"))
            .append(system)
            .appendFixed(QStringLiteral("\n\n---\n音声認識のテキスト（修正のみ出力）:\n"))
            .append(user)
            .appendFixed(QStringLiteral("<end_of_turn>\n<start_of_turn>model"));
    case ChatFamily::chatML:
        break;
    }
    // Like the format above, this puts the system prompt first, so prompts under the same settings
    // share their opening, and ends with an opened reply turn for the model to continue.
    return PromptText::fixed(QStringLiteral("<|im_start|>system\n"))
        .append(system)
        .appendFixed(QStringLiteral("<|im_end|>\n<|im_start|>user\n"))
        .append(user)
        .appendFixed(QStringLiteral("<|im_end|>\n<|im_start|>assistant"));
}

}  // namespace parlendo
