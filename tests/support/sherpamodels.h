#pragma once

#include "core/result.h"

#include <QString>

namespace parlendo::test {

// Where generateSherpaModels put each file.
struct SherpaModels {
    QString senseVoiceModel;
    QString senseVoiceTokens;
    QString paraformerModel;
    QString paraformerTokens;
    QString punctuationModel;
};

enum class SherpaModelMode {
    Fixed,   // text independent of the audio: "hello world"; known punctuation
    Random,  // seeded random weights: audio-dependent, meaningless text
};

// Writes tiny SenseVoice, Paraformer and CT-Transformer punctuation models that sherpa-onnx loads
// into outDir (created if missing) with tests/support/models/gen_tiny_sherpa_models.py, run by
// /usr/bin/python3, which needs Debian's python3-onnx and python3-numpy. Blocks until done (a
// fraction of a second). Fails with the generator's own message, e.g. when those packages are
// missing.
Result<SherpaModels> generateSherpaModels(const QString &outDir, SherpaModelMode mode = SherpaModelMode::Fixed,
                                          int seed = 0);

}  // namespace parlendo::test
