#include "recognition/resampling.h"

#include "core/log.h"

#include <soxr.h>

#include <cmath>
#include <limits>

namespace parlendo {

namespace {

constexpr double kTargetRate = 16000.0;
// Room for the resampler's rounding at the end of the signal.
constexpr double kSpareFrames = 100.0;

}  // namespace

std::vector<float> joinFirstChannels(const std::vector<AudioBuffer> &buffers)
{
    size_t total = 0;
    for (const AudioBuffer &buffer : buffers)
        total += size_t(buffer.frameLength());
    std::vector<float> joined;
    joined.reserve(total);
    for (const AudioBuffer &buffer : buffers) {
        if (buffer.hasSamples())
            joined.insert(joined.end(), buffer.channels.front().begin(), buffer.channels.front().end());
    }
    return joined;
}

std::optional<std::vector<float>> resampleTo16kMono(const std::vector<AudioBuffer> &buffers, double sampleRate)
{
    if (buffers.empty() || !std::isfinite(sampleRate) || sampleRate <= 0)
        return std::nullopt;
    const std::vector<float> joined = joinFirstChannels(buffers);
    const double capacity = std::floor(kTargetRate / sampleRate * double(joined.size())) + kSpareFrames;
    if (joined.size() > std::numeric_limits<quint32>::max() || !std::isfinite(capacity)
        || capacity > double(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    if (joined.empty())
        return std::vector<float>();

    std::vector<float> output(static_cast<size_t>(capacity));
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_error_t error = soxr_oneshot(sampleRate, kTargetRate, 1, joined.data(), joined.size(), nullptr,
                                            output.data(), output.size(), &produced, &io, nullptr, nullptr);
    if (error) {
        printLine(QStringLiteral("whisper: resample error: ") + QString::fromUtf8(error));
        return std::nullopt;
    }
    output.resize(produced);
    return output;
}

}  // namespace parlendo
