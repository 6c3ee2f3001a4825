#pragma once

#include "core/result.h"
#include "platform/audio/audiobuffer.h"
#include "recognition/resampling.h"

#include <QString>

#include <functional>
#include <vector>

namespace parlendo {

// A local recogniser that takes a whole utterance: 16 kHz mono float samples in, text out.
class LocalSpeechEngine {
public:
    // Runs on the thread that owns the engine, never when the engine is gone first.
    using Done = std::function<void(Result<QString> text)>;

    virtual ~LocalSpeechEngine() = default;

    // Whether the model files are where the engine loads them from.
    virtual bool isModelDownloaded() const = 0;
    // Recognises one utterance off the calling thread, loading the model first when needed. The
    // text is trimmed and may be empty; a failure carries the text to show as its message.
    virtual void transcribe(std::vector<float> samples, Done done) = 0;
    // Recognises a whole recording at its capture rate: resampled to 16 kHz mono off the calling
    // thread, then recognised as transcribe() does. `resampled` hears the outcome of the
    // resampling first; when it failed, `done` is not called. An engine with a worker resamples
    // there; this default, for engines without one (test doubles), resamples in the call.
    virtual void transcribeRecording(std::vector<AudioBuffer> buffers, double sampleRate, ResampledCallback resampled,
                                     Done done);
    // The recognitions not answered yet were given up on (their session timed out): none of them
    // answers any more, and the next recognition does not wait for the one still running.
    virtual void abandonRecognitions() {}
};

}  // namespace parlendo
