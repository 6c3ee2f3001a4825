#pragma once

#include "core/result.h"
#include "correction/llamahandles.h"
#include "correction/llamaprompttokenizer.h"
#include "correction/prompttext.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace parlendo {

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
// generation at a time on them. Lives on its own QThread; every method runs there.
class LlamaWorker : public QObject {
public:
    using QObject::QObject;
    ~LlamaWorker() override;

    // Loads the model and makes its context; false when llama refuses either (nothing is kept).
    bool load(const QString &path);
    // Frees context and model; answers whether anything was held.
    bool unload();
    bool isLoaded() const { return m_context != nullptr; }

    // Runs a generation from an empty context; the text trimmed at both ends. Fails with a
    // CorrectionError, or with kCancelledErrorCode once `cancel` is seen.
    Result<QString> generate(const LlamaGeneration &generation);

    // Models held by all workers of the process (a leak shows here).
    static int heldModelCount();

private:
    static bool shouldAbort(void *worker);
    Result<void> decodePrompt(const std::vector<llama_token> &tokens, const std::atomic<bool> &cancel);
    Result<QString> run(const LlamaGeneration &generation, llama_sampler *sampler, int budget);

    LlamaModelPtr m_model;
    LlamaContextPtr m_context;
    std::unique_ptr<LlamaPromptTokenizer> m_tokenizer;
    // The cancel flag of the running generation, read by llama's abort callback on its compute threads.
    std::atomic<std::atomic<bool> *> m_activeCancel{nullptr};
};

}  // namespace parlendo
