/*
 * Runs a recording through resampling, recognition and punctuation in direct library calls, and
 * times that chain as a baseline. The constructor creates both models once, and each run borrows
 * them for a stream of its own, so model loading stays out of the measured time. A caller checks
 * isLoaded() before the first run, because run() uses the handles without testing them. The
 * samples come from a separate conversion of a WAV through the sox program, which is not timed
 * either.
 */
#include "barepipeline.h"

#include "monotonicclock.h"

#include <QProcess>

#include <soxr.h>

#include <string>

namespace parlendo::bench {

namespace {

constexpr double kModelRate = 16000;

}  // namespace

BarePipeline::BarePipeline(const QString &dataDir, const QString &language)
{
    // The configurations below hold only the c_str() pointers, so these strings must be named
    // locals that live until both create calls have returned.
    const std::string model = (dataDir + QStringLiteral("/sensevoice/model.int8.onnx")).toStdString();
    const std::string tokens = (dataDir + QStringLiteral("/sensevoice/tokens.txt")).toStdString();
    const std::string punctuation = (dataDir + QStringLiteral("/punctuation/model.onnx")).toStdString();
    const std::string languageCode = language.toStdString();

    SherpaOnnxOfflineRecognizerConfig recognizer{};
    recognizer.feat_config.sample_rate = int32_t(kModelRate);
    recognizer.feat_config.feature_dim = 80;
    recognizer.model_config.sense_voice.model = model.c_str();
    recognizer.model_config.sense_voice.language = languageCode.c_str();
    recognizer.model_config.sense_voice.use_itn = 1;
    recognizer.model_config.tokens = tokens.c_str();
    recognizer.model_config.num_threads = 4;
    recognizer.model_config.provider = "cpu";
    recognizer.decoding_method = "greedy_search";
    m_recognizer.reset(SherpaOnnxCreateOfflineRecognizer(&recognizer));

    SherpaOnnxOfflinePunctuationConfig punct{};
    punct.model.ct_transformer = punctuation.c_str();
    punct.model.num_threads = 2;
    punct.model.provider = "cpu";
    m_punctuation.reset(SherpaOnnxCreateOfflinePunctuation(&punct));
}

BarePipeline::Run BarePipeline::run(const std::vector<float> &samples, double sampleRate) const
{
    const qint64 start = test::monotonicNs();

    // The expected length plus 100 spare: 48,000 samples at 48 kHz give room for 16,100.
    std::vector<float> resampled(size_t(double(samples.size()) * kModelRate / sampleRate) + 100);
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_oneshot(sampleRate, kModelRate, 1, samples.data(), samples.size(), nullptr, resampled.data(), resampled.size(),
                 &produced, &io, nullptr, nullptr);

    const SherpaStreamPtr stream(SherpaOnnxCreateOfflineStream(m_recognizer.get()));
    // Passes on only the count soxr wrote; the rest of the vector is zero padding that would
    // otherwise be recognised as trailing silence.
    SherpaOnnxAcceptWaveformOffline(stream.get(), int32_t(kModelRate), resampled.data(), int32_t(produced));
    SherpaOnnxDecodeOfflineStream(m_recognizer.get(), stream.get());
    const SherpaResultPtr result(SherpaOnnxGetOfflineStreamResult(stream.get()));
    // The text belongs to the result, which therefore has to outlive this call. A missing result
    // is punctuated as an empty string.
    const SherpaPunctuatedTextPtr punctuated(
        SherpaOfflinePunctuationAddPunct(m_punctuation.get(), result && result->text ? result->text : ""));

    Run run;
    run.seconds = double(test::monotonicNs() - start) / 1e9;
    run.text = QString::fromUtf8(punctuated ? punctuated.get() : "").trimmed();
    return run;
}

std::vector<float> captureSamples(const QString &wav, int rate)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(rate),
               QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
               QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-")});
    // A sox that cannot start, runs past 30 seconds or exits with an error yields the empty
    // vector.
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return {};
    const QByteArray raw = sox.readAllStandardOutput();
    std::vector<float> samples(size_t(raw.size()) / sizeof(qint16));
    const auto *values = reinterpret_cast<const qint16 *>(raw.constData());
    // Dividing by 32768 maps -32768 to exactly -1.0 and 16384 to 0.5; the largest value, 32767,
    // stays just below 1.0.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(values[i]) / 32768.0f;
    return samples;
}

}  // namespace parlendo::bench
