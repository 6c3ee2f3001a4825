#pragma once

#include <QtGlobal>

#include <vector>

namespace parlendo {

// One block of audio as a capture delivers it: 32-bit float samples, one array per channel, all of
// the same length. A buffer without channels carries no sample data at all.
struct AudioBuffer {
    std::vector<std::vector<float>> channels;

    static AudioBuffer mono(std::vector<float> samples)
    {
        AudioBuffer buffer;
        buffer.channels.push_back(std::move(samples));
        return buffer;
    }

    qsizetype frameLength() const { return channels.empty() ? 0 : qsizetype(channels.front().size()); }
    bool hasSamples() const { return !channels.empty(); }
};

}  // namespace parlendo
