#pragma once

#include "core/result.h"
#include "correction/llamahandles.h"
#include "correction/llamaprompttokenizer.h"
#include "correction/prompttext.h"
#include "settings/sharedmodels.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace parlendo {

// The reasons of the inferenceFailed errors a generation adds to llama's own.
inline const QString kAnswerCutShort = QStringLiteral("输出在长度上限处被截断");
inline const QString kTextTooLong = QStringLiteral("文本过长，超出模型上下文");

// One generation on the worker's context.
struct LlamaGeneration {
    enum class Kind {
        correct,    // one piece, greedy, at most 512 new tokens
        streaming,  // chunks; translate mode samples and checks for loops
        classify,   // at most 16 new tokens, greedy, prompt of at most 512 tokens, no stop markers
    };

    Kind kind = Kind::correct;
    PromptText prompt;
    SessionMode mode = SessionMode::transcribe;
    qsizetype inputCharacters = 0;  // of the text to translate: the translation's budget grows with it
    // streaming: called on the worker thread with each batch of new text.
    std::function<void(const QString &text)> handOut;
    // Set from any thread to stop the generation before its next token or prompt batch.
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The thread side of the llama back end: holds one model and its one context, and runs one
// generation at a time on them. Every method but abortAll() runs on the back end's EngineThread.
class LlamaWorker final {
public:
    LlamaWorker() = default;
    ~LlamaWorker();
    LlamaWorker(const LlamaWorker &) = delete;
    LlamaWorker &operator=(const LlamaWorker &) = delete;

    // Loads the model and makes its context; backendUnavailable naming the step llama refused
    // (nothing is kept then).
    Result<void> load(const QString &path);
    // Frees context and model; answers whether anything was held.
    bool unload();
    bool isLoaded() const { return m_context != nullptr; }

    // Runs a generation as a fresh context would run it (greedy output is the same); the text
    // trimmed at both ends. Fails with a
    // CorrectionError, or with kCancelledErrorCode once `cancel` is seen. A one-piece correction
    // that the context or its token budget cut short fails with kAnswerCutShort; a prompt that
    // leaves no room for an answer with kTextTooLong.
    Result<QString> generate(const LlamaGeneration &generation);

    // Decodes a prompt ahead of the generation that will start with it (a warm-up), so that only
    // what differs is decoded then. Nothing for a prompt that does not fit.
    Result<void> prime(const PromptText &prompt);
    // How many tokens of the latest prompt were taken from the kept state instead of decoded.
    int lastKeptTokens() const { return m_lastKeptTokens.load(); }
    // Every decode with this many threads, whatever the machine's load (for measurements);
    // nothing: chosen per decode by llamaThreadsFor.
    void setFixedThreads(std::optional<int> threads) { m_fixedThreads = threads; }
    int lastThreads() const { return m_lastThreads.load(); }

    // The owner is going away: the running load or generation, and every later one, stops at
    // llama's next check and fails. Unloading still works. Any thread.
    void abortAll() { m_aborted = true; }

    // Models held by all workers of the process (a leak shows here).
    static int heldModelCount();

private:
    static bool shouldAbort(void *worker);
    // Sets the context's threads for the machine's load right now.
    void chooseThreads();
    static bool keepLoading(float progress, void *worker);
    Result<void> decodePrompt(const std::vector<llama_token> &tokens, const std::atomic<bool> &cancel);
    void keepDecodedEntries(const std::vector<llama_token> &tokens);
    Result<QString> run(const LlamaGeneration &generation, llama_sampler *sampler, int budget);

    LlamaModelPtr m_model;
    LlamaContextPtr m_context;
    // The prompt tokens whose entries the context's cache holds, from position 0. A generation
    // decodes only what follows the part its prompt shares with them: the fixed opening of the
    // system prompt is decoded once per model, not once per dictation. No memory of its own: the
    // entries are the cache's.
    std::vector<llama_token> m_kept;
    std::atomic<int> m_lastKeptTokens{0};
    std::optional<int> m_fixedThreads;
    std::atomic<int> m_lastThreads{0};
    std::unique_ptr<LlamaPromptTokenizer> m_tokenizer;
    // The cancel flag of the running generation, read by llama's abort callback on its compute threads.
    std::atomic<std::atomic<bool> *> m_activeCancel{nullptr};
    std::atomic<bool> m_aborted{false};
};

}  // namespace parlendo
