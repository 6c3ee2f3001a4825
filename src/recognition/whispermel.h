#pragma once

#include "core/result.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace parlendo {

// The mel filter bank a Whisper model file carries after its header: `bands` rows of `bins`
// weights.
struct WhisperMelFilters {
    int bands = 0;
    int bins = 0;
    std::vector<float> weights;
};

// Reads the filter bank of a ggml Whisper model file; fails on a file that is no such model.
Result<WhisperMelFilters> readWhisperMelFilters(const QString &modelPath);

// Whisper's log-mel spectrogram, band after band (`bands` rows of `frames` values), and how many of
// its frames are the recording (the rest is the 30 s of silence whisper pads with).
struct WhisperMel {
    std::vector<float> data;
    int samples = 0;  // of the recording
    int bands = 0;
    int frames = 0;
    int audioFrames = 0;
};

// Computes the spectrogram of 16 kHz mono samples as whisper.cpp does (400-sample Hann frames every
// 160 samples, its FFT, the model's filters, log10, clamped to 8 below the peak and scaled), on
// `threads` threads. whisper.cpp's own computation cannot be stopped and takes seconds for each
// ten minutes of a recording; this one asks `shouldStop` every few hundred frames on each thread
// and is absent once it answered true. Also absent for fewer than 201 samples (too short for the
// reflection at the start). Blocking; any thread.
std::optional<WhisperMel> computeWhisperMel(const std::vector<float> &samples, const WhisperMelFilters &filters,
                                            int threads, const std::function<bool()> &shouldStop);

}  // namespace parlendo
