/*
 * Measures sample levels in two ways: per buffer for a live level, and summed over a recording for
 * one closing line. Both read only the first channel. The running totals are folded in once per
 * buffer, under the lock that summary() also takes.
 */
#include "session/capture/audiotapdiagstats.h"

#include <cmath>

namespace parlendo {

float rmsLevel(const AudioBuffer &buffer)
{
    const qsizetype frames = buffer.frameLength();
    if (frames == 0)
        return 0;
    float sum = 0;
    for (float sample : buffer.channels.front())
        sum += sample * sample;
    // Samples 0.5 and -0.5 sum to 0.5 when squared; over 2 frames that is 0.25, and the root is
    // 0.5.
    return std::sqrt(sum / float(frames));
}

void AudioTapDiagStats::record(const AudioBuffer &buffer)
{
    const qsizetype frames = buffer.frameLength();
    if (frames == 0)
        return;
    double sumSquares = 0;
    float peak = 0;
    for (float sample : buffer.channels.front()) {
        sumSquares += double(sample) * double(sample);
        // NaN compares false and so never raises the peak.
        if (std::fabs(sample) > peak)
            peak = std::fabs(sample);
    }
    std::lock_guard lock(m_lock);
    ++m_bufferCount;
    m_totalFrames += frames;
    m_sumSquares += sumSquares;
    m_peakAbs = std::max(m_peakAbs, peak);
    if (peak == 0)
        ++m_zeroOnlyBuffers;
}

QString AudioTapDiagStats::summary() const
{
    std::lock_guard lock(m_lock);
    // Weighted by frames, not by buffers: 100 frames at 0.5 followed by 300 silent ones give
    // sqrt(25 / 400) = 0.25.
    const double rms = m_totalFrames >= 1 ? std::sqrt(m_sumSquares / double(m_totalFrames)) : 0.0;
    return QString::asprintf("buffers=%lld frames=%lld rms=%.6f peak=%.6f zeroBufs=%lld", qlonglong(m_bufferCount),
                             qlonglong(m_totalFrames), rms, double(m_peakAbs), qlonglong(m_zeroOnlyBuffers));
}

}  // namespace parlendo
