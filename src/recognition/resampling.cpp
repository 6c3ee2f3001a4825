#include "recognition/resampling.h"

#include "core/log.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace parlendo {

namespace {

constexpr double kTargetRate = 16000.0;
// Room for the resampler's rounding at the end of the signal.
constexpr double kSpareFrames = 100.0;

struct SoxrFree {
    void operator()(soxr *resampler) const { soxr_delete(resampler); }
};

}  // namespace

bool canResample(const std::vector<AudioBuffer> &buffers, double sampleRate)
{
    return !buffers.empty() && std::isfinite(sampleRate) && sampleRate > 0;
}

std::optional<std::vector<float>> resampleTo16kMono(const std::vector<AudioBuffer> &buffers, double sampleRate,
                                                    const std::function<bool()> &shouldStop)
{
    if (!canResample(buffers, sampleRate))
        return std::nullopt;
    size_t total = 0;
    for (const AudioBuffer &buffer : buffers)
        total += buffer.hasSamples() ? buffer.channels.front().size() : 0;
    const double capacity = std::floor(kTargetRate / sampleRate * double(total)) + kSpareFrames;
    if (total > std::numeric_limits<quint32>::max() || !std::isfinite(capacity)
        || capacity > double(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    if (total == 0)
        return std::vector<float>();

    // The buffers are fed one after another, as one signal: no joined copy of the recording.
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const std::unique_ptr<soxr, SoxrFree> resampler(
        soxr_create(sampleRate, kTargetRate, 1, &error, &io, nullptr, nullptr));
    std::vector<float> output(static_cast<size_t>(capacity));
    size_t produced = 0;
    // Pieces of about a second, so a stop is heard soon whatever the buffers' size.
    const size_t piece = std::max<size_t>(1, size_t(sampleRate));
    for (const AudioBuffer &buffer : buffers) {
        if (error || !buffer.hasSamples())
            continue;
        const std::vector<float> &samples = buffer.channels.front();
        for (size_t at = 0; !error && at < samples.size(); at += piece) {
            if (shouldStop && shouldStop())
                return std::nullopt;
            size_t done = 0;
            error = soxr_process(resampler.get(), samples.data() + at, std::min(piece, samples.size() - at), nullptr,
                                 output.data() + produced, output.size() - produced, &done);
            produced += done;
        }
    }
    // The end of input: what the filter still holds comes out.
    for (size_t done = 1; !error && done > 0 && produced < output.size();) {
        error = soxr_process(resampler.get(), nullptr, 0, nullptr, output.data() + produced, output.size() - produced,
                             &done);
        produced += done;
    }
    if (error) {
        printLine(QStringLiteral("whisper: resample error: ") + QString::fromUtf8(error));
        return std::nullopt;
    }
    output.resize(produced);
    return output;
}

}  // namespace parlendo
