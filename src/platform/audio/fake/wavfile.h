#pragma once

#include "core/result.h"

#include <QString>

#include <vector>

namespace parlendo {

// The samples of a WAV file, one float array per channel, on the -1…1 scale.
struct WavAudio {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    qsizetype frameCount() const { return channels.empty() ? 0 : qsizetype(channels.front().size()); }
};

// Reads 16-bit integer or 32-bit float PCM WAV files (plain or extensible header) at any rate and
// channel count. A file that is missing, truncated in its header or in another encoding fails
// with a message naming the file; a data chunk cut short keeps the whole frames it has.
Result<WavAudio> readWavFile(const QString &path);

}  // namespace parlendo
