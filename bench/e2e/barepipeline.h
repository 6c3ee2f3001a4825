#pragma once

#include "recognition/sherpa/sherpahandles.h"

#include <QString>

#include <vector>

namespace parlendo::bench {

// What the app's dictation computes, without the app: a recording at the capture rate resampled
// to 16 kHz with libsoxr, recognised by sherpa-onnx's SenseVoice and punctuated by sherpa-onnx's
// punctuation model, configured as the app configures them, in straight library calls. Loaded
// once (the app has its models loaded too by the time a dictation is timed).
class BarePipeline {
public:
    // The models in the app's data folder: sensevoice/{model.int8.onnx,tokens.txt} and
    // punctuation/model.onnx. `language` is SenseVoice's language code.
    BarePipeline(const QString &dataDir, const QString &language);

    bool isLoaded() const { return m_recognizer && m_punctuation; }

    struct Run {
        double seconds = 0;
        QString text;
    };
    Run run(const std::vector<float> &samples, double sampleRate) const;

private:
    SherpaRecognizerPtr m_recognizer;
    SherpaPunctuationPtr m_punctuation;
};

// A WAV as the fifo microphone passes it on: mono at `rate`, through the same sox conversion the
// dictation rig feeds, as floats on the capture's scale. Empty when sox failed.
std::vector<float> captureSamples(const QString &wav, int rate);

}  // namespace parlendo::bench
