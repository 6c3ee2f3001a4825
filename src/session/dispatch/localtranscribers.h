#pragma once

#include "core/result.h"
#include "platform/audio/audiobuffer.h"
#include "recognition/resampling.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace parlendo {

// The local Whisper engine as the engine dispatch reaches it.
class LocalWhisperTranscriber {
public:
    using Log = std::function<void(const QString &line)>;
    using Done = std::function<void(Result<QString> text)>;

    virtual ~LocalWhisperTranscriber() = default;

    virtual bool isModelDownloaded(const QString &modelId) const = 0;
    // Recognises the recording (any rate; the engine resamples it). Session-log lines and the
    // answer arrive on the GUI thread, never from inside the call.
    virtual void transcribe(std::vector<AudioBuffer> buffers, const QString &modelId, const QString &languageCode,
                            double sampleRate, Log log, Done done) = 0;
    // Stops the recognitions not answered yet (their session timed out), so the next one need not
    // wait for them; each still answers, with an error.
    virtual void cancelTranscription() = 0;
};

// The local Qwen3-ASR engine as the engine dispatch reaches it. GUI thread.
class Qwen3ASRTranscriber {
public:
    using Done = std::function<void(Result<QString> text)>;

    virtual ~Qwen3ASRTranscriber() = default;

    // The language name to steer the model with, if the recognition language gives one.
    virtual std::optional<QString> languageHint() const = 0;
    // 16 kHz mono samples; a missing model is one of its errors. The answer arrives on the GUI
    // thread, never from inside the call.
    virtual void transcribe(std::vector<float> samples, std::optional<QString> hint, Done done) = 0;
    // A whole recording at its capture rate: the engine resamples it on its worker, `resampled`
    // hears the outcome on the GUI thread, and `done` is not called when it failed. This default,
    // for doubles without a worker, resamples in the call.
    virtual void transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate, std::optional<QString> hint,
                                     ResampledCallback resampled, Done done)
    {
        std::optional<std::vector<float>> samples = resampleTo16kMono(buffers, sampleRate);
        resampled(samples ? std::optional<size_t>(samples->size()) : std::nullopt);
        if (samples)
            transcribe(std::move(*samples), std::move(hint), std::move(done));
    }
    // The recognitions not answered yet were given up on (their session timed out): none of them
    // answers any more, and the next one need not wait for all of the one still running.
    virtual void abandonRecognitions() {}
};

}  // namespace parlendo
