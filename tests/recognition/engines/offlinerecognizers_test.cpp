/*
 * Runs the SenseVoice and Paraformer services on tiny models with fixed output and compares the
 * text, the error codes and the printed lines. A test installs model files, passes in a generated
 * tone and blocks until the answer arrives. The printed lines are the evidence for loading and
 * unloading; since takePrinted() also clears them, a call between two steps limits the next check
 * to what happened after it.
 */
#include "enginetestsupport.h"
#include "recognition/paraformerservice.h"
#include "recognition/sensevoiceservice.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <numbers>

namespace parlendo {
namespace {

using test::Awaited;
using test::EngineTest;

// A quiet 440 Hz sine at 16,000 samples per second, so a count of 16000 is one second and 8000 is
// half a second.
std::vector<float> tone(size_t count)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = 0.1f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(i) / 16000.0f);
    return samples;
}

// Turns the asynchronous call into a blocking one. If no answer comes, the helper records a test
// failure and returns an error result, so callers need no check of their own.
Result<QString> transcribeNow(LocalSpeechEngine &engine, std::vector<float> samples)
{
    Awaited<Result<QString>> text;
    engine.transcribe(std::move(samples), text.callback());
    return text.get();
}

// Puts text and error into one string, so that a failed comparison prints the reason instead of
// just a missing value.
QString textOf(const Result<QString> &result)
{
    return result ? result.value() : QStringLiteral("error: ") + result.error().message;
}

// Matching is on the whole identifier and is case-sensitive: "zh-HK" gives "yue" while "zh-cn"
// falls back to "auto", as do the empty string and languages without an entry.
TEST(SenseVoiceLanguageCode, MapsTheStoredIdentifierExactly)
{
    const struct {
        const char *id;
        const char *code;
    } cases[] = {
        {"zh-CN", "zh"},  {"zh-TW", "zh"}, {"zh-HK", "yue"},  {"en-US", "en"},   {"en-GB", "en"},
        {"ja-JP", "ja"},  {"ko-KR", "ko"}, {"fr-FR", "auto"}, {"de-DE", "auto"}, {"es-ES", "auto"},
        {"auto", "auto"}, {"", "auto"},    {"zh-cn", "auto"}, {"pt-BR", "auto"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SenseVoiceService::languageCode(QString::fromUtf8(c.id)), QString::fromUtf8(c.code));
    }
}

class SenseVoiceTest : public EngineTest {
protected:
    // Declared before the service, whose callback reads it: members are destroyed in reverse
    // order, so the string outlives its reader. Tests assign to it to change the setting under a
    // living service.
    QString language = QStringLiteral("zh-CN");
    SenseVoiceService service{[this] { return language; }};
};

TEST_F(SenseVoiceTest, RecognisesWithInverseTextNormalisationOn)
{
    installSenseVoice();
    // No load is requested beforehand; the first transcription loads the model itself.
    EXPECT_EQ(textOf(transcribeNow(service, tone(16000))), QStringLiteral("HELLO world"));
    EXPECT_TRUE(service.isLoaded());
    EXPECT_EQ(service.loadedLanguage(), QStringLiteral("zh"));
    EXPECT_EQ(takePrinted(), (QStringList{QStringLiteral("🎙️ [SenseVoice] 加载模型 lang=zh"),
                                          QStringLiteral("✅ [SenseVoice] 加载完成")}));
}

TEST_F(SenseVoiceTest, ReloadsWhenTheLanguageChangesAndOnlyThen)
{
    installSenseVoice();
    ASSERT_TRUE(transcribeNow(service, tone(16000)).ok());
    // Drops the lines of the first load, so the empty list expected below covers only the two
    // calls that follow.
    takePrinted();

    ASSERT_TRUE(transcribeNow(service, tone(16000)).ok());
    Awaited<Result<void>> loaded;
    service.load(loaded.callback());
    EXPECT_TRUE(loaded.get().ok());
    EXPECT_EQ(takePrinted(), QStringList()) << "an unchanged language loads nothing";

    // Nothing is told to the service; it notices the new value at the next transcription and
    // unloads the old recogniser before loading the other.
    language = QStringLiteral("ja-JP");
    EXPECT_EQ(textOf(transcribeNow(service, tone(16000))), QStringLiteral("HELLO world"));
    EXPECT_EQ(takePrinted(), (QStringList{QStringLiteral("🗑️ [SenseVoice] 已卸载"),
                                          QStringLiteral("🎙️ [SenseVoice] 加载模型 lang=ja"),
                                          QStringLiteral("✅ [SenseVoice] 加载完成")}));
    EXPECT_EQ(service.loadedLanguage(), QStringLiteral("ja"));
}

TEST_F(SenseVoiceTest, OnlyTheTokenTableIsNotAModel)
{
    install(test::fixedSherpaModels().senseVoiceTokens, SenseVoiceService::modelDirectory(),
            QStringLiteral("tokens.txt"));
    EXPECT_FALSE(service.isModelDownloaded());
    const Result<QString> text = transcribeNow(service, tone(16000));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().code, OfflineRecognizerError::kModelNotDownloaded);
    EXPECT_EQ(text.error().message, QStringLiteral("SenseVoice 模型未下载，请在模型管理页下载"));
    // No loading line either: the missing model is found before a load begins.
    EXPECT_EQ(takePrinted(), QStringList());
}

TEST_F(SenseVoiceTest, ADamagedModelFileFailsToLoadAndAGoodOneLoadsAfterwards)
{
    installSenseVoice();
    // The file is present but holds 4096 equal bytes, so this passes the download check and fails
    // only when the recogniser is created.
    writeFile(SenseVoiceService::modelDirectory(), QStringLiteral("model.int8.onnx"), QByteArray(4096, '\x5a'));
    const Result<QString> text = transcribeNow(service, tone(16000));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().code, OfflineRecognizerError::kLoadFailed);
    EXPECT_EQ(text.error().message,
              QStringLiteral("SenseVoice 加载失败：SherpaOnnxCreateOfflineRecognizer 返回 nil，模型文件可能损坏"));
    EXPECT_FALSE(service.isLoaded());

    // Puts the good file back under the same service, which must try again rather than remember
    // the failure.
    installSenseVoice();
    EXPECT_EQ(textOf(transcribeNow(service, tone(16000))), QStringLiteral("HELLO world"));
}

TEST_F(SenseVoiceTest, AudioShorterThanATenthOfASecondIsPaddedNotReadPastItsEnd)
{
    installSenseVoice();
    // Each is decoded as a tenth of a second of audio, whose frames give the fixed model's first word.
    for (const size_t count : {size_t(1), size_t(100), size_t(1599)}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(textOf(transcribeNow(service, tone(count))), QStringLiteral("HELLO"));
    }
    // An empty recording is not padded like the short ones. It counts as success with empty text,
    // since an error would show up here with its prefix.
    EXPECT_EQ(textOf(transcribeNow(service, {})), QString()) << "no samples, no text";
}

// Both calls are made back to back with five seconds of audio, so the unload is requested while
// the transcription is still pending.
TEST_F(SenseVoiceTest, UnloadDoesNotWaitForADecodeAndTheDecodeStillAnswers)
{
    installSenseVoice();
    Awaited<Result<void>> loaded;
    service.load(loaded.callback());
    ASSERT_TRUE(loaded.get().ok());
    // Clears the loading lines, leaving the unload line to be looked for at the end.
    takePrinted();

    Awaited<Result<QString>> text;
    service.transcribe(tone(16000 * 5), text.callback());
    service.unload();
    EXPECT_EQ(textOf(text.get()), QStringLiteral("HELLO world"));
    EXPECT_TRUE(takePrinted().contains(QStringLiteral("🗑️ [SenseVoice] 已卸载")));
}

TEST_F(SenseVoiceTest, UnloadWithNothingLoadedPrintsNothing)
{
    service.unload();
    EXPECT_EQ(takePrinted(), QStringList());
}

// warmUp() takes no callback, so a load queued after it marks the point where its outcome has been
// printed. The result of that load does not matter and is ignored.
TEST_F(SenseVoiceTest, WarmUpReportsItsOutcomeOnly)
{
    Awaited<Result<void>> settled;
    service.warmUp();
    service.load(settled.callback());  // queued behind the warm-up
    settled.get();
    EXPECT_TRUE(takePrinted().contains(
        QStringLiteral("🎙️ [SenseVoice] 预热失败: SenseVoice 模型未下载，请在模型管理页下载")));

    installSenseVoice();
    Awaited<Result<void>> again;
    service.warmUp();
    service.load(again.callback());
    again.get();
    EXPECT_TRUE(takePrinted().contains(QStringLiteral("🎙️ [SenseVoice] 预热成功")));
}

// Covers deleting twice: once with nothing installed, after which the folder must still exist, and
// once under a loaded recogniser.
TEST_F(SenseVoiceTest, DeleteModelKeepsTheFolderAndTheLoadedModel)
{
    SenseVoiceService::deleteModel();  // nothing there: no failure
    EXPECT_TRUE(QDir(SenseVoiceService::modelDirectory()).exists());
    EXPECT_FALSE(service.isModelDownloaded());

    installSenseVoice();
    ASSERT_TRUE(transcribeNow(service, tone(16000)).ok());
    SenseVoiceService::deleteModel();
    EXPECT_FALSE(service.isModelDownloaded());
    // The files are gone, so this answer can only come from the recogniser still in memory.
    EXPECT_EQ(textOf(transcribeNow(service, tone(16000))), QStringLiteral("HELLO world"));
}

class ParaformerTest : public EngineTest {
protected:
    ParaformerService service;
};

// The two lines expected after two transcriptions of different length show that the second one
// reused the recogniser.
TEST_F(ParaformerTest, RecognisesAndStaysLoaded)
{
    installParaformer();
    EXPECT_EQ(textOf(transcribeNow(service, tone(16000))), QStringLiteral("hello world"));
    EXPECT_EQ(textOf(transcribeNow(service, tone(8000))), QStringLiteral("hello world"));
    EXPECT_EQ(takePrinted(), (QStringList{QStringLiteral("🎙️ [Paraformer] 加载模型"),
                                          QStringLiteral("✅ [Paraformer] 加载完成")}));
    service.unload();
    EXPECT_EQ(takePrinted(), QStringList{QStringLiteral("🗑️ [Paraformer] 已卸载")});
}

TEST_F(ParaformerTest, ADamagedTokenTableFailsToLoadWithoutACrash)
{
    installParaformer();
    // The model itself stays intact; only its token table is cut down to two entries. The mismatch
    // must come back as an ordinary load error, with the same message as for a damaged model.
    writeFile(ParaformerService::modelDirectory(), QStringLiteral("tokens.txt"), QByteArray("a 0\nb 1\n"));
    const Result<QString> text = transcribeNow(service, tone(16000));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message,
              QStringLiteral("Paraformer 加载失败：SherpaOnnxCreateOfflineRecognizer 返回 nil，模型文件可能损坏"));
}

}  // namespace
}  // namespace parlendo
