// SenseVoice on the tiny generated model, like against like: our service path (recognise on the
// engine's thread and answer on this one) against a bare sherpa-onnx decode of the same 16 kHz
// samples; then both with the resampling of the 48 kHz capture buffers in front (ours on the
// worker, bare libsoxr before the bare decode); then the resampling alone. Prints each ratio, our
// overhead in milliseconds and the real-time factors.
#include "benchtiming.h"
#include "recognition/resampling.h"
#include "recognition/sensevoiceservice.h"
#include "recognition/sherpa/sherpahandles.h"
#include "sherpamodels.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

// In hertz. It is used to generate the signal and passed to both resamplers, so they agree on the
// input rate.
constexpr double kCaptureRate = 48000;
// Length of the test signal, and the divisor of every real-time factor.
constexpr int kSeconds = 10;
using parlendo::bench::bestSeconds;
using parlendo::bench::kRuns;

// Builds a 220 Hz tone with noise, cut into blocks as a capture would deliver it. 480 000 samples
// make 117 full blocks of 4096 and a last one of 768.
std::vector<parlendo::AudioBuffer> captureBuffers()
{
    // The fixed seed gives every run of the program the same signal, so results can be compared.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<parlendo::AudioBuffer> buffers;
    const size_t total = size_t(kCaptureRate) * kSeconds;
    for (size_t at = 0; at < total; at += 4096) {
        std::vector<float> block(std::min<size_t>(4096, total - at));
        // The phase comes from at + i, the position in the whole signal, so the tone continues
        // across block edges without a jump.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] =
                0.3f * float(std::sin(2 * std::numbers::pi * 220 * double(at + i) / kCaptureRate)) + noise(random);
        buffers.push_back(parlendo::AudioBuffer::mono(std::move(block)));
    }
    return buffers;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    // Set before modelDirectory() is called, so the service looks for its model under the
    // temporary folder and not in the user's own data.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto models = parlendo::test::generateSherpaModels(data.filePath(QStringLiteral("generated")));
    if (!models) {
        std::fprintf(stderr, "models: %s\n", qPrintable(models.error().logText()));
        return 1;
    }
    // The service and the bare recognizer read the same two files from this folder. QFile::copy
    // creates no directories, so the folder has to exist by now.
    const QDir folder(parlendo::SenseVoiceService::modelDirectory());
    QFile::copy(models->senseVoiceModel, folder.filePath(QStringLiteral("model.int8.onnx")));
    QFile::copy(models->senseVoiceTokens, folder.filePath(QStringLiteral("tokens.txt")));

    const std::vector<parlendo::AudioBuffer> buffers = captureBuffers();
    // Resampled once, outside the timing: 480 000 samples become about 160 000. Both the bare
    // decode and the service get this same audio.
    const std::vector<float> samples = *parlendo::resampleTo16kMono(buffers, kCaptureRate);

    // The bare library, configured as the service configures it.
    const std::string modelPath = folder.filePath(QStringLiteral("model.int8.onnx")).toStdString();
    // Both strings stay in named variables because the config holds only their c_str() pointers,
    // which must be valid when the recognizer is created.
    const std::string tokensPath = folder.filePath(QStringLiteral("tokens.txt")).toStdString();
    // The braces zero every field, so options not set here are null or 0 instead of garbage. If
    // the service's own settings change, these have to follow, or the ratio compares
    // configurations and not the service's overhead.
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = 16000;
    config.feat_config.feature_dim = 80;
    config.model_config.sense_voice.model = modelPath.c_str();
    config.model_config.sense_voice.language = "en";
    config.model_config.sense_voice.use_itn = 1;
    config.model_config.tokens = tokensPath.c_str();
    config.model_config.num_threads = 4;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    // Created once, so loading the model stays out of the bare timings, just as the untimed first
    // call keeps it out of the service's.
    const parlendo::SherpaRecognizerPtr recognizer(SherpaOnnxCreateOfflineRecognizer(&config));
    // Each call uses a new stream, since a stream holds the audio of one utterance. Fetching the
    // result is timed too, because the service also has to produce the text.
    const auto bareDecode = [&](const std::vector<float> &audio) {
        const parlendo::SherpaStreamPtr stream(SherpaOnnxCreateOfflineStream(recognizer.get()));
        SherpaOnnxAcceptWaveformOffline(stream.get(), 16000, audio.data(), int32_t(audio.size()));
        SherpaOnnxDecodeOfflineStream(recognizer.get(), stream.get());
        const parlendo::SherpaResultPtr result(SherpaOnnxGetOfflineStreamResult(stream.get()));
    };
    // The capture as one signal, as a caller of libsoxr alone would hold it.
    std::vector<float> joined;
    // Taking the first channel is enough, as captureBuffers() makes mono buffers.
    for (const parlendo::AudioBuffer &buffer : buffers)
        joined.insert(joined.end(), buffer.channels.front().begin(), buffer.channels.front().end());
    const auto bareResample = [&] {
        // 48 kHz to 16 kHz is a third: 480 000 samples need 160 000 places, and the extra 100
        // leave room for rounding.
        std::vector<float> output(joined.size() / 3 + 100);
        size_t produced = 0;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // Converts the whole signal in one call, so no filter state carries over between runs. The
        // null arguments choose the library's default quality and runtime settings.
        soxr_oneshot(kCaptureRate, 16000, 1, joined.data(), joined.size(), nullptr, output.data(), output.size(),
                     &produced, &io, nullptr, nullptr);
        // Cuts the spare places, so the decoder does not get trailing zeros as audio.
        output.resize(produced);
        return output;
    };

    // The bare figures are taken before the service is constructed, so its engine thread cannot
    // compete with them.
    const double bare = bestSeconds([&] { bareDecode(samples); });
    const double bareWithResampling = bestSeconds([&] { bareDecode(bareResample()); });
    const double bareResampling = bestSeconds(bareResample);
    const double oursResampling = bestSeconds([&] { parlendo::resampleTo16kMono(buffers, kCaptureRate); });

    // The service takes its input by value: each run gets a copy made before the clock starts.
    parlendo::SenseVoiceService service([] { return QStringLiteral("en-US"); });
    // One copy more than the timed runs, for the untimed first call. Each call uses up one copy,
    // so bestSeconds may call recognise at most kRuns times; another call would take back() of an
    // empty vector.
    std::vector<std::vector<float>> sampleCopies(kRuns + 1, samples);
    std::vector<std::vector<parlendo::AudioBuffer>> bufferCopies(kRuns, buffers);
    // Turns the asynchronous call into a blocking one, so the time includes handing the work over
    // and getting the answer back. The answer has to arrive through the event loop: a quit()
    // before exec() would be lost and the wait would not end.
    const auto recognise = [&] {
        QEventLoop loop;
        service.transcribe(std::move(sampleCopies.back()), [&](parlendo::Result<QString>) { loop.quit(); });
        // Removes the moved-from vector, so the next call finds a full copy at the back.
        sampleCopies.pop_back();
        loop.exec();
    };
    const auto resampleAndRecognise = [&] {
        QEventLoop loop;
        // Takes the raw buffers with their rate, so resampling happens inside the timed call.
        service.transcribeRecording(
            std::move(bufferCopies.back()), kCaptureRate, [](std::optional<size_t>) {},
            [&](parlendo::Result<QString>) { loop.quit(); });
        bufferCopies.pop_back();
        loop.exec();
    };
    recognise();  // loads the model, as the warm-up would
    const double ours = bestSeconds(recognise);
    const double oursWithResampling = bestSeconds(resampleAndRecognise);

    // The real-time factor is processing time over audio time: 0.25 s for the 10 s signal prints
    // 250.00 ms and 0.0250.
    const auto row = [](const char *name, double seconds) {
        std::printf("  %-30s %8.2f ms  (RTF %.4f)\n", name, seconds * 1000, seconds / kSeconds);
    };
    std::printf("audio %d s at %.0f Hz, best of %d\n", kSeconds, kCaptureRate, kRuns);
    std::printf("recognition of 16 kHz samples\n");
    row("bare sherpa-onnx decode", bare);
    row("service path", ours);
    // With 100 ms bare and 104 ms through the service, this prints ratio 1.040 and overhead 4.00
    // ms. It is the only ratio printed with a target.
    std::printf("  ratio %.3f (target <= 1.05), overhead %.2f ms\n", ours / bare, (ours - bare) * 1000);
    std::printf("recognition of the capture buffers, resampling included\n");
    row("bare soxr + bare decode", bareWithResampling);
    row("service path", oursWithResampling);
    std::printf("  ratio %.3f, overhead %.2f ms\n", oursWithResampling / bareWithResampling,
                (oursWithResampling - bareWithResampling) * 1000);
    std::printf("resampling alone (bench_resampling has its details)\n");
    row("bare soxr_oneshot", bareResampling);
    row("resampleTo16kMono", oursResampling);
    // The percentage sets our resampling against the bare decode, not against soxr: 5 ms beside a
    // 100 ms decode prints 5.0%.
    std::printf("  ratio %.3f, %.1f%% of the bare decode\n", oursResampling / bareResampling,
                100 * oursResampling / bare);
    return 0;
}
