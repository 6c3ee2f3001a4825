#pragma once

#include "core/result.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct whisper_context;
struct whisper_context_params;

namespace parlendo {

// How a context is made from a model file; replaced in tests to exercise the fall-back. Answers
// null when the file cannot be loaded with these parameters.
using WhisperContextFactory =
    std::function<whisper_context *(const QString &path, const whisper_context_params &params)>;
// whisper_init_from_file_with_params.
WhisperContextFactory defaultWhisperContextFactory();

// The error of a model file that cannot be loaded.
namespace WhisperError {
inline const QString kCouldNotInitializeContext = QStringLiteral("couldNotInitializeContext");
inline const QString kTranscriptionFailed = QStringLiteral("transcriptionFailed");
Error couldNotInitializeContext(const QString &path);
// The error's own description, for logs: "couldNotInitializeContext(path: "…")"; other errors
// give their code and detail.
QString defaultDescription(const Error &error);
}  // namespace WhisperError

// One loaded Whisper model: a whisper.cpp context. Not thread-safe: the service uses it from its
// worker thread only, one recognition at a time. Shared-owned; the context is freed with the last
// owner.
class WhisperContext {
public:
    ~WhisperContext();
    WhisperContext(const WhisperContext &) = delete;
    WhisperContext &operator=(const WhisperContext &) = delete;

    // Loads with flash attention first and, when that fails, once more without; logs each try.
    static Result<std::shared_ptr<WhisperContext>> createContext(const QString &path,
                                                                 const WhisperContextFactory &factory);

    // Threads for a recognition: the processor count less two, between 1 and 8.
    static int threadCount();

    // One greedy recognition over 16 kHz mono samples. Never fails: a non-zero result is logged
    // and leaves (normally) no segments. `shouldAbort` is polled from whisper's threads while it
    // runs; answering true ends the recognition early.
    void fullTranscribe(const std::vector<float> &samples, const QString &language,
                        const std::function<bool()> &shouldAbort);
    // The segments of the last recognition joined with nothing between them, trimmed.
    QString transcription();

    bool usesFlashAttention() const { return m_flashAttention; }

private:
    struct Free {
        void operator()(whisper_context *context) const;
    };
    WhisperContext(whisper_context *context, bool flashAttention);

    std::unique_ptr<whisper_context, Free> m_context;
    bool m_flashAttention;
};

// "[ParlendoAi][Whisper] <date and time> <message>" on standard output.
void whisperLog(const QString &message);

}  // namespace parlendo
