/*
 * Reads the mel filter bank from a ggml model file and turns samples into the log-mel spectrogram
 * whisper expects. computeWhisperMel() pads the recording, shares its frames among threads running
 * computeFrames(), and scales the result once they have all ended, since scaling needs the peak of
 * the whole spectrogram. Each thread writes only the columns of its own frames, so the shared
 * output needs no lock. The atomic stop flag carries one thread's stop to the others.
 */
#include "recognition/whispermel.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace parlendo {

namespace {

// whisper.cpp's frame, hop and padding; its FFT, window and clamping are followed step by step, so
// the spectrogram is the one whisper would compute from the same samples.
constexpr int kFrameSize = 400;
constexpr int kFrameStep = 160;
constexpr int kSilencePadding = 16000 * 30;
constexpr int kReflection = kFrameSize / 2;
constexpr quint32 kGgmlMagic = 0x67676d6c;
constexpr int kHeaderFields = 11;  // vocabulary, audio and text dimensions, mel bands, weight type
// Counted in a thread's own frames: with 4 threads, 256 of them span 1024 frames, about 10 s of
// recording, between two checks.
constexpr int kFramesBetweenChecks = 256;

// One full turn in 400 steps, shared by all transform lengths. The window divides by 400, not 399,
// so it is periodic: hann[0] is 0 and hann[200] is 1.
struct Tables {
    float sinValues[kFrameSize];
    float cosValues[kFrameSize];
    float hann[kFrameSize];

    Tables()
    {
        for (int i = 0; i < kFrameSize; ++i) {
            const double theta = (2 * M_PI * i) / kFrameSize;
            sinValues[i] = sinf(theta);
            cosValues[i] = cosf(theta);
            hann[i] = 0.5 * (1.0 - cosf((2.0 * M_PI * i) / kFrameSize));
        }
    }
};

const Tables &tables()
{
    // Initialisation of a local static is thread-safe, which matters because the worker threads
    // may all arrive here first.
    static const Tables instance;
    return instance;
}

void dft(const float *in, int n, float *out)
{
    const Tables &t = tables();
    // Maps this length onto the 400-step table. For n = 25 the step is 16, so k = 2, j = 15 gives
    // 480, which wraps to index 80.
    const int step = kFrameSize / n;
    for (int k = 0; k < n; ++k) {
        float re = 0;
        float im = 0;
        for (int j = 0; j < n; ++j) {
            const int index = (k * j * step) % kFrameSize;
            re += in[j] * t.cosValues[index];
            im -= in[j] * t.sinValues[index];
        }
        out[k * 2 + 0] = re;
        out[k * 2 + 1] = im;
    }
}

// Radix-2 where the length is even, a plain DFT where it is odd. `in` needs room for 2n values and
// `out` for 8n: the halves are worked on behind them.
void fft(float *in, int n, float *out)
{
    if (n == 1) {
        out[0] = in[0];
        out[1] = 0;
        return;
    }
    const int half = n / 2;
    // A 400-sample frame halves to 200, 100, 50 and 25, and the odd 25 ends the recursion here.
    if (n - half * 2 == 1) {
        dft(in, n, out);
        return;
    }
    float *even = in + n;
    for (int i = 0; i < half; ++i)
        even[i] = in[2 * i];
    float *evenOut = out + 2 * n;
    fft(even, half, evenOut);

    // The odd samples may reuse the space of the even ones, whose spectrum is already in evenOut.
    // The input itself is untouched, as scratch space starts at in + n.
    float *odd = even;
    for (int i = 0; i < half; ++i)
        odd[i] = in[2 * i + 1];
    // evenOut fills n floats, and its recursion used the space behind them as scratch. The even
    // half must therefore be finished before oddOut is written there.
    float *oddOut = evenOut + n;
    fft(odd, half, oddOut);

    const Tables &t = tables();
    const int step = kFrameSize / n;
    // Joins the two half spectra. Bin k + half lies half a turn further, where the factor only
    // changes sign, so one product serves both bins.
    for (int k = 0; k < half; ++k) {
        const int index = k * step;
        const float re = t.cosValues[index];
        const float im = -t.sinValues[index];
        const float reOdd = oddOut[2 * k + 0];
        const float imOdd = oddOut[2 * k + 1];
        out[2 * k + 0] = evenOut[2 * k + 0] + re * reOdd - im * imOdd;
        out[2 * k + 1] = evenOut[2 * k + 1] + re * imOdd + im * reOdd;
        out[2 * (k + half) + 0] = evenOut[2 * k + 0] - re * reOdd + im * imOdd;
        out[2 * (k + half) + 1] = evenOut[2 * k + 1] - re * imOdd - im * reOdd;
    }
}

// Mostly references to locals of computeWhisperMel(), valid because it joins its threads before
// returning.
struct Work {
    const std::vector<float> &padded;
    int signalEnd;  // samples of the reflection and the recording; zeros follow
    const WhisperMelFilters &filters;
    int threads;
    const std::function<bool()> &shouldStop;
    std::atomic<bool> &stopped;
    WhisperMel &mel;
};

// Frames first, first + threads, ...: whisper's division of the work.
void computeFrames(const Work &w, int first)
{
    std::vector<float> in(kFrameSize * 2, 0.0f);
    std::vector<float> out(kFrameSize * 2 * 2 * 2);
    const int bins = w.filters.bins;
    const float *weights = w.filters.weights.data();
    int frame = first;
    // Stops after the last frame that can touch the signal. For 80000 samples signalEnd is 80200,
    // so frames 0 to 501 are transformed, and frame 501 has 40 samples left.
    for (int done = 0; frame < std::min(w.signalEnd / kFrameStep + 1, w.mel.frames); frame += w.threads, ++done) {
        if (done % kFramesBetweenChecks == 0 && (w.stopped || (w.shouldStop && w.shouldStop()))) {
            w.stopped = true;
            return;
        }
        const int offset = frame * kFrameStep;
        const int available = std::min(kFrameSize, w.signalEnd - offset);
        for (int j = 0; j < available; ++j)
            in[j] = tables().hann[j] * w.padded[offset + j];
        // Clears what the previous frame left behind the shortened signal.
        if (available < kFrameSize)
            std::fill(in.begin() + available, in.end(), 0.0f);
        fft(in.data(), kFrameSize, out.data());
        // Power can overwrite the spectrum in place because bin j reads positions 2j and 2j + 1,
        // never one already written.
        for (int j = 0; j < bins; ++j)
            out[j] = out[2 * j + 0] * out[2 * j + 0] + out[2 * j + 1] * out[2 * j + 1];
        for (int band = 0; band < w.mel.bands; ++band) {
            const float *row = weights + size_t(band) * size_t(bins);
            double sum = 0.0;
            int k = 0;
            // Four products are added as floats before joining the double sum. Regrouping them
            // would change the rounding and so the match with whisper.
            for (; k < bins - 3; k += 4)
                sum += out[k + 0] * row[k + 0] + out[k + 1] * row[k + 1] + out[k + 2] * row[k + 2]
                       + out[k + 3] * row[k + 3];
            for (; k < bins; ++k)
                sum += out[k] * row[k];
            w.mel.data[size_t(band) * size_t(w.mel.frames) + size_t(frame)] = float(std::log10(std::max(sum, 1e-10)));
        }
    }
    const float silence = float(std::log10(1e-10));
    // Continues with the same stride from where the first loop ended. Frames of pure zeros need no
    // transform: their value is log10(1e-10), or -10.
    for (; frame < w.mel.frames; frame += w.threads) {
        for (int band = 0; band < w.mel.bands; ++band)
            w.mel.data[size_t(band) * size_t(w.mel.frames) + size_t(frame)] = silence;
    }
}

Error filterError(const QString &path, const QString &what)
{
    return Error::make(QStringLiteral("whisperMelFilters"), path + QStringLiteral(": ") + what,
                       QStringLiteral("无法读取 Whisper 模型的梅尔滤波器：") + path);
}

}  // namespace

Result<WhisperMelFilters> readWhisperMelFilters(const QString &modelPath)
{
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly))
        return filterError(modelPath, file.errorString());
    const QByteArray header = file.read(4 * (1 + kHeaderFields + 2));
    if (header.size() != 4 * (1 + kHeaderFields + 2))
        return filterError(modelPath, QStringLiteral("short header"));
    const auto field = [&header](int index) { return qFromLittleEndian<qint32>(header.constData() + 4 * index); };
    if (quint32(field(0)) != kGgmlMagic)
        return filterError(modelPath, QStringLiteral("not a ggml model"));
    WhisperMelFilters filters;
    filters.bands = field(1 + kHeaderFields);
    filters.bins = field(2 + kHeaderFields);
    // The bin count must be 201 because computeFrames() indexes the transform's output with it.
    // The band limit bounds the read and the allocation below.
    if (filters.bands <= 0 || filters.bands > 512 || filters.bins != kFrameSize / 2 + 1)
        return filterError(modelPath,
                           QStringLiteral("unexpected filter bank %1 x %2").arg(filters.bands).arg(filters.bins));
    const qint64 bytes = qint64(filters.bands) * filters.bins * qint64(sizeof(float));
    const QByteArray weights = file.read(bytes);
    if (weights.size() != bytes)
        return filterError(modelPath, QStringLiteral("short filter bank"));
    filters.weights.resize(size_t(filters.bands) * size_t(filters.bins));
    for (size_t i = 0; i < filters.weights.size(); ++i)
        filters.weights[i] = qFromLittleEndian<float>(weights.constData() + 4 * i);
    return filters;
}

std::optional<WhisperMel> computeWhisperMel(const std::vector<float> &samples, const WhisperMelFilters &filters,
                                            int threads, const std::function<bool()> &shouldStop)
{
    const int count = int(samples.size());
    // The reflection reads samples 1 to 200, hence at least 201. The upper limit keeps positions
    // in the padded signal within int.
    if (count <= kReflection || samples.size() > size_t(std::numeric_limits<int>::max() - kSilencePadding - kFrameSize))
        return std::nullopt;
    // The reflection of the first samples, the recording, then 30 s of silence and the reflection's
    // room at the end.
    std::vector<float> padded(samples.size() + kSilencePadding + kReflection * 2, 0.0f);
    std::copy(samples.begin(), samples.end(), padded.begin() + kReflection);
    // Mirrors around the first sample without repeating it: samples[1] lands at index 199, next to
    // samples[0] at 200.
    std::reverse_copy(samples.begin() + 1, samples.begin() + 1 + kReflection, padded.begin());

    WhisperMel mel;
    mel.samples = count;
    mel.bands = filters.bands;
    // For 80000 samples this gives 3500 frames, of which audioFrames counts 499.
    mel.frames = int((padded.size() - kFrameSize) / kFrameStep);
    mel.audioFrames = 1 + (count + kReflection - kFrameSize) / kFrameStep;
    mel.data.resize(size_t(mel.bands) * size_t(mel.frames));

    std::atomic<bool> stopped{false};
    // The count is also the stride in computeFrames(); zero would keep its loops on one frame
    // forever.
    threads = std::max(1, threads);
    const Work work{padded, count + kReflection, filters, threads, shouldStop, stopped, mel};
    {
        // The calling thread takes share 0. Leaving this block joins the helpers, so the data is
        // complete before it is read.
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([&work, i] { computeFrames(work, i); });
        computeFrames(work, 0);
    }
    // Asks again to catch a stop that came after the threads' last check.
    if (stopped || (shouldStop && shouldStop()))
        return std::nullopt;

    double peak = -1e20;
    for (const float value : mel.data)
        peak = std::max(peak, double(value));
    // With a peak of 1.0 the floor is -7.0, and scaling maps the two to 1.25 and -0.75. The
    // padding's silence is raised to the floor as well.
    const double floor = peak - 8.0;
    for (float &value : mel.data) {
        if (value < floor)
            value = floor;
        value = (value + 4.0) / 4.0;
    }
    return mel;
}

}  // namespace parlendo
