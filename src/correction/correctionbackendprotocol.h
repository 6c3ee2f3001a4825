#pragma once

#include "core/result.h"
#include "settings/sharedmodels.h"

#include <QString>

#include <functional>
#include <optional>

namespace parlendo {

// One correction, translation or rewrite request for a back end.
struct CorrectionRequest {
    QString text;          // the text to correct, translate, or the spoken editing instruction
    QString languageCode;  // Whisper code of the recognition language ("zh", "en", …, "auto")
    SessionMode mode = SessionMode::transcribe;
    SceneType scene = SceneType::general;
    std::optional<QString> sourceText;  // what a rewrite instruction applies to
};

// A local language model that corrects, translates and classifies text. A back end is made for
// one model id and keeps it for its whole life; the correction service holds it by reference.
//
// Threading: every operation is called on the GUI thread. Each completion callback is called
// exactly once, on the GUI thread, and never from inside the call that received it. A failure
// carries a CorrectionError (CorrectionError::fromError), an error a runtime beneath passes
// through unchanged, or kCancelledErrorCode for a generation stopped by cancelGeneration().
// A failed operation leaves the back end usable. The operations keep this order.
class CorrectionBackendProtocol {
public:
    using Completion = std::function<void(Result<void>)>;
    using TextCompletion = std::function<void(Result<QString>)>;
    using ChunkHandler = std::function<void(const QString &chunk)>;

    CorrectionBackendProtocol() = default;
    CorrectionBackendProtocol(const CorrectionBackendProtocol &) = delete;
    CorrectionBackendProtocol &operator=(const CorrectionBackendProtocol &) = delete;
    virtual ~CorrectionBackendProtocol() = default;

    // Makes the model ready; answers at once, without work, when it already is. Fails with
    // modelNotDownloaded when its files are absent, backendUnavailable when the runtime refuses them.
    virtual void loadModel(Completion done) = 0;
    // Loads the model if needed, runs one generation with the prompts of the request and answers
    // the generated text trimmed at both ends (possibly empty).
    virtual void correct(const CorrectionRequest &request, TextCompletion done) = 0;
    // As correct(), and hands each newly generated piece to `onChunk`, in order, on the GUI thread,
    // without the generation waiting for the receiver. Answers the whole text, trimmed.
    virtual void correctStreaming(const CorrectionRequest &request, ChunkHandler onChunk, TextCompletion done) = 0;
    // Asks the running generation to stop; does nothing when none runs. Never fails.
    virtual void cancelGeneration() = 0;
    // One short generation with the scene-classifier prompt for an application name; answers the
    // model's raw answer, trimmed (parseSceneType turns it into a scene).
    virtual void classifyScene(const QString &appName, TextCompletion done) = 0;
    // Frees the model and every runtime resource holding it; the next operation loads it again.
    virtual void unloadModel() = 0;
    // The warm-up: loads the model and, where the back end can, prepares for a request like
    // `likely` so that it answers sooner (the llama back end decodes its prompt, and a correction
    // then decodes only the part of its own prompt that differs).
    virtual void warmUp(const CorrectionRequest &likely, Completion done)
    {
        Q_UNUSED(likely);
        loadModel(std::move(done));
    }
};

}  // namespace parlendo
