#pragma once

#include "platform/audio/audiobuffer.h"

#include <QString>

#include <mutex>

namespace parlendo {

// The level of one buffer: root mean square of its first channel, no scaling. 0 for a buffer
// without samples. Any thread.
float rmsLevel(const AudioBuffer &buffer);

// Running statistics of one recording, for the diagnostics line printed when it stops. record()
// runs on the capture thread, summary() on the GUI thread; the counters are guarded, the pass
// over the samples runs outside the lock.
class AudioTapDiagStats {
public:
    void record(const AudioBuffer &buffer);
    // "buffers=… frames=… rms=… peak=… zeroBufs=…"
    QString summary() const;

private:
    mutable std::mutex m_lock;
    qint64 m_totalFrames = 0;
    qint64 m_bufferCount = 0;
    double m_sumSquares = 0;
    float m_peakAbs = 0;
    qint64 m_zeroOnlyBuffers = 0;
};

}  // namespace parlendo
