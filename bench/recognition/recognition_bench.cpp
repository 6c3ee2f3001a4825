// SenseVoice on the tiny generated model: our service path (resample the capture buffers, then
// recognise on the engine's thread and answer on this one) against a bare sherpa-onnx decode of
// the same audio on the same model. Prints the ratio, our overhead in milliseconds and the
// real-time factor of both.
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

constexpr double kCaptureRate = 48000;
constexpr int kSeconds = 10;
using parlendo::bench::bestSeconds;
using parlendo::bench::kRuns;

std::vector<parlendo::AudioBuffer> captureBuffers()
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<parlendo::AudioBuffer> buffers;
    const size_t total = size_t(kCaptureRate) * kSeconds;
    for (size_t at = 0; at < total; at += 4096) {
        std::vector<float> block(std::min<size_t>(4096, total - at));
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
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto models = parlendo::test::generateSherpaModels(data.filePath(QStringLiteral("generated")));
    if (!models) {
        std::fprintf(stderr, "models: %s\n", qPrintable(models.error().logText()));
        return 1;
    }
    const QDir folder(parlendo::SenseVoiceService::modelDirectory());
    QFile::copy(models->senseVoiceModel, folder.filePath(QStringLiteral("model.int8.onnx")));
    QFile::copy(models->senseVoiceTokens, folder.filePath(QStringLiteral("tokens.txt")));

    const std::vector<parlendo::AudioBuffer> buffers = captureBuffers();
    const std::vector<float> samples = *parlendo::resampleTo16kMono(buffers, kCaptureRate);

    // The bare library, configured as the service configures it.
    const std::string modelPath = folder.filePath(QStringLiteral("model.int8.onnx")).toStdString();
    const std::string tokensPath = folder.filePath(QStringLiteral("tokens.txt")).toStdString();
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
    const parlendo::SherpaRecognizerPtr recognizer(SherpaOnnxCreateOfflineRecognizer(&config));
    const double bare = bestSeconds([&] {
        const parlendo::SherpaStreamPtr stream(SherpaOnnxCreateOfflineStream(recognizer.get()));
        SherpaOnnxAcceptWaveformOffline(stream.get(), 16000, samples.data(), int32_t(samples.size()));
        SherpaOnnxDecodeOfflineStream(recognizer.get(), stream.get());
        const parlendo::SherpaResultPtr result(SherpaOnnxGetOfflineStreamResult(stream.get()));
    });

    parlendo::SenseVoiceService service([] { return QStringLiteral("en-US"); });
    const auto recogniseOnce = [&] {
        QEventLoop loop;
        service.transcribe(*parlendo::resampleTo16kMono(buffers, kCaptureRate),
                           [&](parlendo::Result<QString>) { loop.quit(); });
        loop.exec();
    };
    recogniseOnce();  // loads the model, as the warm-up would
    const double ours = bestSeconds(recogniseOnce);

    std::printf("audio %d s at %.0f Hz, best of %d\n", kSeconds, kCaptureRate, kRuns);
    std::printf("bare sherpa-onnx decode   %8.2f ms  (RTF %.4f)\n", bare * 1000, bare / kSeconds);
    std::printf("resample + service path   %8.2f ms  (RTF %.4f)\n", ours * 1000, ours / kSeconds);
    std::printf("ratio %.3f (target <= 1.05), overhead %.2f ms\n", ours / bare, (ours - bare) * 1000);
    return 0;
}
