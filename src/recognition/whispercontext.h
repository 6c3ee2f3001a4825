#pragma once

#include "core/result.h"
#include "recognition/whispermel.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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

    // The spectrogram of 16 kHz mono samples, computed here so that `shouldAbort` (polled from
    // several threads) can stop it. Absent when stopped, and also when it cannot be computed here
    // (a model file whose filters could not be read, a recording shorter than two frames): then
    // recognize() leaves it to whisper.
    std::optional<WhisperMel> spectrogram(const std::vector<float> &samples,
                                          const std::function<bool()> &shouldAbort) const;
    // One greedy recognition, over `mel` when given, else over the samples. Never fails: a
    // non-zero result is logged and leaves (normally) no segments. `shouldAbort` is polled from
    // whisper's threads while it runs; answering true ends the recognition early.
    void recognize(const std::vector<float> &samples, const WhisperMel *mel, const QString &language,
                   const std::function<bool()> &shouldAbort);
    // spectrogram() then recognize(); a recognition stopped before whisper started leaves no text.
    void fullTranscribe(const std::vector<float> &samples, const QString &language,
                        const std::function<bool()> &shouldAbort);
    // The segments of the last recognition joined with nothing between them, trimmed; empty when
    // it was stopped before whisper started.
    QString transcription();

    bool usesFlashAttention() const { return m_flashAttention; }

private:
    struct Free {
        void operator()(whisper_context *context) const;
    };
    WhisperContext(whisper_context *context, bool flashAttention, std::optional<WhisperMelFilters> filters);

    std::unique_ptr<whisper_context, Free> m_context;
    bool m_flashAttention;
    const std::optional<WhisperMelFilters> m_filters;
    bool m_hasResult = false;
};

// "[ParlendoAi][Whisper] <date and time> <message>" on standard output.
void whisperLog(const QString &message);

}  // namespace parlendo
