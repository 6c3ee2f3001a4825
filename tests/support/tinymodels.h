#pragma once

#include "core/result.h"

#include <QString>

#include <optional>

namespace parlendo::test {

// Tiny models that the real llama and whisper libraries load and run, written by the generators in
// tests/support/models/. In fixed mode the output is known whatever the input, so tests can assert
// exact text. Each call blocks until the file is written (well under a second for the default
// dims; the real-size dims take seconds to minutes) and fails with the generator's own message.

struct TinyLlamaOptions {
    // Set: greedy decoding emits this text then the end token, whatever the prompt (the last prompt
    // token must not be one of the text's; chat prompts end in a newline, so no newline in text).
    // Unset: random weights.
    std::optional<QString> fixedText;
    QString endToken;      // "</s>" or a control token such as "<|eot_id|>"; empty: "<|im_end|>"
    QString chatTemplate;  // "chatml", "llama3", "gemma" or "none"; empty: "chatml"
    QString size;          // empty: tiny (2 layers, width 64+); "0.5b" or "1b": real dims, for benchmarks
    bool q8_0 = false;     // 2-D weights in Q8_0 instead of F32 (tiny) or F16 (real dims)
    int heads = 0;         // tiny dims: attention heads (0: 2, head size 32); 4 gives a model no
                           // context with a Q8_0 cache can be made for
    QString fileName = QStringLiteral("tiny-llama.gguf");
};

struct TinyWhisperOptions {
    // Set: whisper_full returns this text as one segment, whatever the audio. Unset: random weights.
    std::optional<QString> fixedText;
    bool multilingual = false;  // language tokens and detection; "en" wins in fixed mode
    QString size;               // empty: tiny (1+1 layers, width 64+); "tiny", "base", "small": real dims
    QString fileName = QStringLiteral("tiny-whisper.bin");
};

// Writes the model into folder (created if missing) and returns the file's path.
Result<QString> generateTinyLlama(const QString &folder, const TinyLlamaOptions &options = {});
Result<QString> generateTinyWhisper(const QString &folder, const TinyWhisperOptions &options = {});

}  // namespace parlendo::test
