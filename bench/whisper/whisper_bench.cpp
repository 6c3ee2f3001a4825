// Whisper service path against a bare whisper_full call: same model, same audio, same parameters.
// The service adds resampling, the hop to its worker and back, and the joining of segments; the
// ratio of the medians should stay at or below 1.05.
#include "benchtiming.h"
#include "core/log.h"
#include "recognition/localwhisperservice.h"
#include "recognition/resampling.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace parlendo;

namespace {

constexpr int kRuns = 5;

// Three seconds of a tone at the capture rate, in 4096-frame buffers as the capture hands them.
std::vector<AudioBuffer> recording(double rate)
{
    std::vector<AudioBuffer> buffers;
    const int total = int(rate * 3);
    for (int start = 0; start < total; start += 4096) {
        // The last buffer holds what is left: at 48000 Hz the total is 144000 frames, which makes
        // 35 buffers of 4096 and one of 640. The sine below takes its phase from start + i, so the
        // tone runs on across buffers without a jump.
        std::vector<float> samples(size_t(std::min(4096, total - start)));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.1f * std::sin(2.0f * float(M_PI) * 440.0f * float(start + int(i)) / float(rate));
        buffers.push_back(AudioBuffer::mono(std::move(samples)));
    }
    return buffers;
}

// Times one transcription on a context that is already loaded, so loading the model is not in the
// figure. Setting up the parameters and reading the segments out are.
double bareRun(whisper_context *context, const std::vector<float> &samples)
{
    QElapsedTimer timer;
    timer.start();
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    // Asks the service's own context class for the thread count, so a difference in threads cannot
    // shift the ratio.
    params.n_threads = WhisperContext::threadCount();
    params.language = "en";
    // Text decoded in an earlier run is not used as a prompt, so repeated runs on the same context
    // start alike.
    params.no_context = true;
    params.single_segment = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_special = false;
    params.print_timestamps = false;
    whisper_reset_timings(context);
    whisper_full(context, params, samples.data(), int(samples.size()));
    QString text;
    for (int i = 0; i < whisper_full_n_segments(context); ++i)
        text += QString::fromUtf8(whisper_full_get_segment_text(context, i));
    return double(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Has to come before the model path is asked for, so that a path under the user's data
    // directory falls into the temporary one.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    setPrintSink([](const QString &) {});  // the service's lines would drown the numbers
    whisper_log_set([](ggml_log_level, const char *, void *) {}, nullptr);

    const QString model = LocalWhisperService::modelPath(QStringLiteral("base"));
    QProcess generator;
    // Writes the model to the path the service gives for "base", so the service and the bare
    // context load the same file. The wait has no time limit, and a generator that cannot start
    // ends the benchmark here too.
    generator.start(QStringLiteral(PARLENDO_GEN_TINY_WHISPER),
                    {model, QStringLiteral("--fixed-text"), QStringLiteral(" hello world"), QStringLiteral("--size"),
                     QStringLiteral("base")});
    if (!generator.waitForFinished(-1) || generator.exitCode() != 0) {
        std::fprintf(stderr, "model generation failed\n");
        return 1;
    }

    const double rate = 48000;
    const std::vector<AudioBuffer> buffers = recording(rate);
    // Resampled once, outside the timing: the bare runs get 16 kHz samples ready made, while the
    // service gets the 48 kHz buffers and converts them within its own time.
    const std::optional<std::vector<float>> samples = resampleTo16kMono(buffers, rate);

    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.flash_attn = true;
    // A second copy of the model beside the service's. This function owns it and frees it after
    // the last bare run.
    whisper_context *bare = whisper_init_from_file_with_params(model.toLocal8Bit().constData(), contextParams);
    if (!bare || !samples)
        return 1;

    LocalWhisperService service;
    const auto serviceRun = [&] {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        // The callback writes to a local by reference, so the lambda must not return before it has
        // run; the loop below sees to that. It blocks for events rather than spinning, which
        // leaves the processor to the worker.
        service.transcribe(
            buffers, QStringLiteral("base"), QStringLiteral("en"), rate, [](const QString &) {},
            [&](Result<QString>) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return double(timer.nsecsElapsed()) / 1e9;
    };

    serviceRun();  // loads the model: not measured
    bareRun(bare, *samples);
    std::vector<double> ours;
    std::vector<double> theirs;
    // The two paths take turns, so a change in the machine's load falls on both rather than on
    // one.
    for (int i = 0; i < kRuns; ++i) {
        ours.push_back(serviceRun());
        theirs.push_back(bareRun(bare, *samples));
    }
    whisper_free(bare);

    // Above 1 the service is slower: medians of 0.420 s and 0.400 s give 1.05, just on the target.
    const double ratio = bench::median(ours) / bench::median(theirs);
    std::printf("whisper base, 3 s of audio, %d threads, median of %d runs\n", WhisperContext::threadCount(), kRuns);
    std::printf("  service path   %.3f s (resampling included)\n", bench::median(ours));
    std::printf("  bare whisper   %.3f s\n", bench::median(theirs));
    std::printf("  ratio          %.3f (target <= 1.05)\n", ratio);
    return 0;
}
