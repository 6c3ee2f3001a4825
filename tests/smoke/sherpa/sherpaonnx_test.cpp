// Calls the prebuilt sherpa-onnx through our own declarations, on tiny generated models, so a
// layout that drifted from the library's shows up as wrong text or a crash here.
#include "recognition/sherpa/sherpahandles.h"
#include "sherpamodels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace parlendo {
namespace {

constexpr int kSampleRate = 16000;

// Generated once per test process; every model the tests load lives here.
const Result<test::SherpaModels> &fixedModels()
{
    static QTemporaryDir dir;
    static const Result<test::SherpaModels> models = test::generateSherpaModels(dir.path());
    return models;
}

// One second of a quiet 440 Hz tone; the fixed-mode models ignore what they hear.
std::vector<float> oneSecondOfAudio()
{
    std::vector<float> samples(kSampleRate);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i) / float(kSampleRate));
    return samples;
}

TEST(SherpaOnnx, ReportsThePinnedVersion) { EXPECT_STREQ(SherpaOnnxGetVersionStr(), "1.13.4"); }

TEST(SherpaOnnx, EmptyConfigsGiveNullNotACrash)
{
    const SherpaOnnxOfflineRecognizerConfig recognizerConfig{};
    EXPECT_EQ(SherpaRecognizerPtr(SherpaOnnxCreateOfflineRecognizer(&recognizerConfig)), nullptr);
    const SherpaOnnxOfflinePunctuationConfig punctuationConfig{};
    EXPECT_EQ(SherpaPunctuationPtr(SherpaOnnxCreateOfflinePunctuation(&punctuationConfig)), nullptr);
}

// Paths kept alive for the config's borrowed char pointers.
struct ModelPaths {
    std::string senseVoiceModel, senseVoiceTokens, paraformerModel, paraformerTokens;
};

struct RecognitionCase {
    const char *name;
    std::function<void(SherpaOnnxOfflineModelConfig &, const ModelPaths &)> configure;
    const char *text;
    const char *lang;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RecognitionCase &c, std::ostream *os) { *os << c.name; }

class SherpaRecognition : public testing::TestWithParam<RecognitionCase> {};

TEST_P(SherpaRecognition, DecodesOneSecondIntoTheModelsFixedText)
{
    const RecognitionCase &c = GetParam();
    const Result<test::SherpaModels> &models = fixedModels();
    ASSERT_TRUE(models.ok()) << models.error().logText().toStdString();
    const ModelPaths paths{models->senseVoiceModel.toStdString(), models->senseVoiceTokens.toStdString(),
                           models->paraformerModel.toStdString(), models->paraformerTokens.toStdString()};

    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config = {kSampleRate, 80};
    config.model_config.num_threads = 1;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    c.configure(config.model_config, paths);

    const SherpaRecognizerPtr recognizer(SherpaOnnxCreateOfflineRecognizer(&config));
    ASSERT_NE(recognizer, nullptr);
    const SherpaStreamPtr stream(SherpaOnnxCreateOfflineStream(recognizer.get()));
    ASSERT_NE(stream, nullptr);
    const std::vector<float> audio = oneSecondOfAudio();
    SherpaOnnxAcceptWaveformOffline(stream.get(), kSampleRate, audio.data(), int32_t(audio.size()));
    SherpaOnnxDecodeOfflineStream(recognizer.get(), stream.get());

    const SherpaResultJsonPtr json(SherpaOnnxGetOfflineStreamResultAsJson(stream.get()));
    ASSERT_NE(json, nullptr);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json.get()), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << json.get();
    EXPECT_EQ(doc.object().value(QStringLiteral("text")).toString().toStdString(), c.text) << json.get();

    // The struct form too: lang sits behind most of its members, so it proves their layout.
    const SherpaResultPtr result(SherpaOnnxGetOfflineStreamResult(stream.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->text, c.text);
    EXPECT_STREQ(result->lang, c.lang);
}

const RecognitionCase kRecognitionCases[] = {
    {"SenseVoiceEnglish",
     [](SherpaOnnxOfflineModelConfig &m, const ModelPaths &p) {
         m.sense_voice.model = p.senseVoiceModel.c_str();
         m.sense_voice.language = "en";
         m.tokens = p.senseVoiceTokens.c_str();
     },
     "hello world", "<|en|>"},
    // The generated model capitalises its first word when asked for inverse text normalisation,
    // which shows use_itn arrives where the library reads it.
    {"SenseVoiceChineseWithItn",
     [](SherpaOnnxOfflineModelConfig &m, const ModelPaths &p) {
         m.sense_voice.model = p.senseVoiceModel.c_str();
         m.sense_voice.language = "zh";
         m.sense_voice.use_itn = 1;
         m.tokens = p.senseVoiceTokens.c_str();
     },
     "HELLO world", "<|zh|>"},
    {"Paraformer",
     [](SherpaOnnxOfflineModelConfig &m, const ModelPaths &p) {
         m.paraformer.model = p.paraformerModel.c_str();
         m.tokens = p.paraformerTokens.c_str();
     },
     "hello world", ""},
};

INSTANTIATE_TEST_SUITE_P(FixedModels, SherpaRecognition, testing::ValuesIn(kRecognitionCases),
                         [](const testing::TestParamInfo<RecognitionCase> &info) { return info.param.name; });

TEST(SherpaOnnx, PunctuatesWithTheGeneratedModel)
{
    const Result<test::SherpaModels> &models = fixedModels();
    ASSERT_TRUE(models.ok()) << models.error().logText().toStdString();
    const std::string modelPath = models->punctuationModel.toStdString();

    SherpaOnnxOfflinePunctuationConfig config{};
    config.model.ct_transformer = modelPath.c_str();
    config.model.num_threads = 1;
    config.model.provider = "cpu";
    const SherpaPunctuationPtr punctuation(SherpaOnnxCreateOfflinePunctuation(&config));
    ASSERT_NE(punctuation, nullptr);

    const SherpaPunctuatedTextPtr text(SherpaOfflinePunctuationAddPunct(punctuation.get(), "hello world how are you"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "hello，world。how are you？");
}

}  // namespace
}  // namespace parlendo
