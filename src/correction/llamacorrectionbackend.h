#pragma once

#include "core/enginethread.h"
#include "correction/correctionbackendprotocol.h"
#include "correction/correctionprompts.h"

#include <QString>

#include <functional>
#include <memory>

namespace parlendo {

class LlamaWorker;
struct LlamaGeneration;

// The correction back end on llama.cpp: runs the GGUF model "<id>.gguf" of the correction-models
// folder. The model and its one context live on an EngineThread of their own; every load,
// generation and unload is a job there, so they run one at a time and never on the GUI thread.
// Results come back to the GUI thread through the event loop.
//
// The context keeps the cache entries of the latest prompt, and a generation decodes only what
// follows the part of its prompt they cover: the fixed opening of the system prompt is decoded
// once, not once per dictation, and the output is what a fresh context gives. Each decode takes
// the threads the machine can spare at that moment (llamaThreadsFor).
//
// correct() and correctStreaming() cancel the generation a previous one of them started; so do
// cancelGeneration() and unloadModel(). A cancelled generation stops before its next token or
// prompt batch and fails with kCancelledErrorCode; its completion arrives only once it no longer
// uses the context. A classification is cancelled only by unloading or releasing.
//
// Releasing the back end aborts what runs (a generation through llama's abort callback, a load
// through its progress callback), answers every pending completion with a cancellation, frees the
// model on the worker thread and joins it (see EngineThread).
class LlamaCorrectionBackend final : public CorrectionBackendProtocol {
public:
    // `promptSettings` is read on the GUI thread before each generation.
    LlamaCorrectionBackend(QString modelId, std::function<PromptSettings()> promptSettings);
    ~LlamaCorrectionBackend() override;

    void loadModel(Completion done) override;
    void correct(const CorrectionRequest &request, TextCompletion done) override;
    void correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done) override;
    void cancelGeneration() override;
    void classifyScene(const QString &appName, TextCompletion done) override;
    void unloadModel() override;
    // Loads the model and decodes the prompt of `likely` (its text is usually empty): the fixed
    // opening that every correction under the current settings shares.
    void warmUp(const CorrectionRequest &likely, Completion done) override;

    const QString &modelId() const { return m_modelId; }
    bool isLoaded() const;
    // Tokens of the latest generation's prompt taken from the kept state rather than decoded;
    // read once its answer has arrived.
    int lastKeptPromptTokens() const;

    // Models held by the llama back ends of this process, including those still being freed.
    static int heldModelCount();

    // The prompt of a correction for the model's chat family (exposed for tests).
    static PromptText correctionPrompt(const QString &modelId, const CorrectionRequest &request,
                                       const PromptSettings &settings);

private:
    struct State;

    void generate(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done);
    // Loads the model if needed, then queues the generation on the worker and posts its answer back.
    void runWhenLoaded(LlamaGeneration generation, TextCompletion done);

    QString m_modelId;
    std::function<PromptSettings()> m_promptSettings;
    std::shared_ptr<State> m_state;
    std::unique_ptr<LlamaWorker> m_worker;  // used on m_thread only
    EngineThread m_thread;                  // last: joined before the worker goes
};

}  // namespace parlendo
