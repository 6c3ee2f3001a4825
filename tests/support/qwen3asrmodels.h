#pragma once

#include "core/result.h"

#include <QString>

namespace parlendo::test {

// Writes a tiny Qwen3-ASR model that sherpa-onnx loads into outDir (created if missing), with
// tests/support/models/gen_tiny_qwen3_asr.py run by /usr/bin/python3 (python3-onnx and
// python3-numpy): conv_frontend.onnx, encoder.int8.onnx, decoder.int8.onnx and tokenizer/. Its
// result is `text` whatever the audio. Blocks until done; fails with the generator's message.
Result<void> generateQwen3ASRModel(const QString &outDir, const QString &text = QStringLiteral("Hello world."));

}  // namespace parlendo::test
