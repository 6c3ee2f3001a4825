// The MLX back end over a scripted runtime: what it sends, how it cuts and streams, and the
// non-Apple-silicon path every Linux machine takes.
#include "awaitresult.h"
#include "core/log.h"
#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "correction/fake/fakemlxruntime.h"
#include "correction/machineinfo.h"
#include "correction/mlxcorrectionbackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using test::awaitResult;

// Answers with whatever name a test puts in the field, so one test can play several machines by
// assigning to it.
struct FixedMachine final : MachineInfo {
    QString name;
    QString hardwareName() const override { return name; }
};

class MLXCorrectionBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        // The sink captures the fixture, so it must be gone before the fixture is destroyed;
        // TearDown clears it.
        setPrintSink([this](const QString &line) { m_printed.append(line); });
        m_machine.name = QStringLiteral("arm64");
    }
    void TearDown() override
    {
        setPrintSink(nullptr);
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    }

    // The returned reference stays good when a later call grows the vector, because the vector
    // holds pointers and the back ends themselves never move. With withFolder false nothing is
    // created on disk, which is how a test gets a model that was not downloaded.
    MLXCorrectionBackend &backend(const QString &id, bool withFolder = true)
    {
        if (withFolder) {
            QDir().mkpath(mlxModelPath(id));
            // Opening for writing creates an empty config.json, and the temporary QFile closes it
            // at the end of the statement.
            QFile(mlxModelPath(id) + QStringLiteral("/config.json")).open(QIODevice::WriteOnly);
        }
        // The settings callback returns default PromptSettings on every call, so no test depends
        // on saved preferences.
        m_backends.push_back(
            std::make_unique<MLXCorrectionBackend>(id, m_runtime, m_machine, [] { return PromptSettings{}; }));
        return *m_backends.back();
    }

    static CorrectionRequest request(const QString &text, SessionMode mode = SessionMode::transcribe)
    {
        return CorrectionRequest{text, QStringLiteral("ja"), mode, SceneType::general, std::nullopt};
    }

    QTemporaryDir m_home;
    QByteArray m_oldDataHome;
    FakeMLXRuntime m_runtime;
    FixedMachine m_machine;
    QStringList m_printed;
    // Declared last and so destroyed first, while the runtime and machine handed to each back end
    // still exist.
    std::vector<std::unique_ptr<MLXCorrectionBackend>> m_backends;
};

TEST_F(MLXCorrectionBackendTest, OffAppleSiliconLoadingFailsAfterTheCacheLimitIsSet)
{
    m_machine.name = QStringLiteral("x86_64");
    UnavailableMLXRuntime unavailable;
    MLXCorrectionBackend b(QStringLiteral("qwen2.5-1.5b-q4"), unavailable, m_machine, [] { return PromptSettings{}; });
    // There is no loadModel call before this: correct() has to start the load itself and pass the
    // load's failure on as its own answer.
    const auto result = awaitResult<QString>([&](auto done) { b.correct(request(QStringLiteral("x")), done); });
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(CorrectionError::fromError(result->error())->errorDescription(),
              QStringLiteral("后端不可用：Apple MLX 仅支持 Apple Silicon 设备"));
    // The limit reached the runtime although the load was refused, so the refusal must not come
    // before it is set.
    EXPECT_EQ(unavailable.cacheLimit(), MLXCorrectionBackend::kGpuCacheLimit);
    EXPECT_TRUE(m_printed.contains(QStringLiteral("🍏 [AppleMLX] GPU cache limit set to 1 GB")));
    EXPECT_TRUE(m_printed.contains(QStringLiteral("❌ [AppleMLX] 仅支持 Apple Silicon 设备")));
}

TEST_F(MLXCorrectionBackendTest, AMissingFolderIsModelNotDownloaded)
{
    MLXCorrectionBackend &b = backend(QStringLiteral("qwen2.5-1.5b-q4"), false);
    const auto result = awaitResult<void>([&](auto done) { b.loadModel(done); });
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(CorrectionError::fromError(result->error())->errorDescription(),
              QStringLiteral("模型未下载：qwen2.5-1.5b-q4"));
    // The folder check has to answer before the runtime is asked to load anything.
    EXPECT_TRUE(m_runtime.loadedFolders().isEmpty());
}

TEST_F(MLXCorrectionBackendTest, GemmaGetsItsSystemPromptFoldedIntoTheUserMessage)
{
    for (const QString &id : {QStringLiteral("gemma-2-2b-jpn-q4"), QStringLiteral("qwen2.5-1.5b-q4")}) {
        SCOPED_TRACE(id.toStdString());
        m_runtime.script({QStringLiteral("ok")});
        MLXCorrectionBackend &b = backend(id);
        ASSERT_TRUE(
            awaitResult<QString>([&](auto done) { b.correct(request(QStringLiteral("テキスト")), done); })->ok());
        // Both rounds share one runtime, so only the last recorded call belongs to the id under
        // test.
        const QList<MLXChatMessage> &messages = m_runtime.calls().last().messages;
        if (id.startsWith(u"gemma")) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.first().role, QStringLiteral("user"));
            // Only the tail is compared: the folded system prompt comes before it, and its wording
            // is not fixed here.
            EXPECT_TRUE(messages.first().content.endsWith(
                QStringLiteral("\n\n---\n音声認識のテキスト（修正のみ出力）:\nテキスト")));
        } else {
            ASSERT_EQ(messages.size(), 2);
            EXPECT_EQ(messages.first().role, QStringLiteral("system"));
            EXPECT_EQ(messages.last().content, QStringLiteral("テキスト"));
        }
    }
}

TEST_F(MLXCorrectionBackendTest, OnePieceCorrectionStopsAtAStopMarkerAndKeepsTheCache)
{
    // The marker arrives in the second piece, behind a space. Text before it is "  Hello ", which
    // is trimmed to "Hello"; the third piece must never be delivered, hence two events.
    m_runtime.script({QStringLiteral("  Hello"), QStringLiteral(" <|im_end|>"), QStringLiteral("never read")});
    MLXCorrectionBackend &b = backend(QStringLiteral("qwen2.5-1.5b-q4"));
    const auto result = awaitResult<QString>([&](auto done) { b.correct(request(QStringLiteral("x")), done); });
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), QStringLiteral("Hello"));
    EXPECT_EQ(m_runtime.deliveredEvents(), 2);
    // The extra parentheses are needed because the preprocessor would split the braced list at its
    // commas into separate macro arguments.
    EXPECT_EQ(m_runtime.calls().last().parameters, (MLXGenerateParameters{512, 0.1, 1.0, std::nullopt, 0}));
    // Eight is two spaces, five letters and the space before the marker: the length is taken after
    // the marker is cut off but before trimming.
    EXPECT_TRUE(m_printed.contains(QStringLiteral("🍏 [AppleMLX] 解码完成，原始输出长度: 8 字符")));
    EXPECT_EQ(m_runtime.clearCacheCount(), 0);
}

TEST_F(MLXCorrectionBackendTest, ACancelledStreamAnswersTheTextSoFarAndClearsTheCache)
{
    // More than 31 characters: handed out at once, and the receiver cancels before the next event.
    const QString first = QStringLiteral("Bonjour à tous, voici la traduction");
    m_runtime.script({first, QStringLiteral(" tout"), QStringLiteral(" le monde")});
    MLXCorrectionBackend &b = backend(QStringLiteral("qwen2.5-1.5b-q4"));
    QStringList chunks;
    const auto result = awaitResult<QString>([&](auto done) {
        b.correctStreaming(
            request(QStringLiteral("你好"), SessionMode::translate),
            [&](const QString &chunk) {
                chunks.append(chunk);
                // Cancelling from inside the chunk callback means the back end is re-entered while
                // it is still handing out text.
                b.cancelGeneration();
            },
            done);
    });
    // Runs work still queued after the answer, so a late chunk or a second cache clear would show
    // up in the checks below.
    QCoreApplication::processEvents();
    // Cancelling a stream is a success carrying partial text, unlike releasing the back end, which
    // answers with an error.
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(result->value(), first);
    EXPECT_EQ(chunks, QStringList{first});
    EXPECT_TRUE(m_printed.contains(QStringLiteral("🍏 [AppleMLX][Stream] 🛑 用户取消")));
    // One-piece correction leaves this count at zero; the cancelled stream clears exactly once.
    EXPECT_EQ(m_runtime.clearCacheCount(), 1);
    EXPECT_EQ(m_runtime.calls().last().parameters, (MLXGenerateParameters{128, 0.3, 0.9, 1.15, 32}));
}

TEST_F(MLXCorrectionBackendTest, AReleasedBackEndAnswersEveryCallWaitingForItsModel)
{
    // Released while its model loads, and while the machine's refusal is on its way.
    for (const QString &machine : {QStringLiteral("arm64"), QStringLiteral("x86_64")}) {
        SCOPED_TRACE(machine.toStdString());
        m_machine.name = machine;
        backend(QStringLiteral("qwen2.5-1.5b-q4"));
        // Ownership moves out of the fixture so the test can choose the moment of destruction; the
        // pop then drops the null pointer left behind.
        std::unique_ptr<MLXCorrectionBackend> released = std::move(m_backends.back());
        m_backends.pop_back();
        // A count is kept beside the stored answer because a second answer would simply overwrite
        // the first and go unnoticed.
        int classifyAnswers = 0;
        std::optional<Result<QString>> classified;
        const auto corrected = awaitResult<QString>([&](auto done) {
            released->correct(request(QStringLiteral("x")), done);
            released->classifyScene(QStringLiteral("Editor"), [&](Result<QString> answer) {
                ++classifyAnswers;
                classified.emplace(std::move(answer));
            });
            // Destroyed before awaitResult starts waiting, with both requests still open. An
            // answer given inside correct() or classifyScene() would not carry the cancelled code
            // and would fail the checks.
            released.reset();
        });
        // Gives a stray second answer the chance to arrive before the count is read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(corrected) << "the correction was answered";
        ASSERT_FALSE(corrected->ok());
        // Cancellation wins on x86_64 too: the caller must not get the unsupported-device error
        // once the back end is gone.
        EXPECT_EQ(corrected->error().code, QString::fromLatin1(kCancelledErrorCode));
        EXPECT_EQ(classifyAnswers, 1);
        ASSERT_TRUE(classified && !classified->ok());
        EXPECT_EQ(classified->error().code, QString::fromLatin1(kCancelledErrorCode));
    }
}

TEST_F(MLXCorrectionBackendTest, UnloadReleasesTheContainerOnceLoaded)
{
    MLXCorrectionBackend &b = backend(QStringLiteral("qwen2.5-1.5b-q4"));
    b.unloadModel();
    // Unloading with nothing loaded must not print a release line; filter() matches the word
    // anywhere in a line.
    EXPECT_TRUE(m_printed.filter(QStringLiteral("释放")).isEmpty());
    ASSERT_TRUE(awaitResult<void>([&](auto done) { b.loadModel(done); })->ok());
    EXPECT_TRUE(b.isLoaded());
    b.unloadModel();
    EXPECT_FALSE(b.isLoaded());
    EXPECT_TRUE(m_printed.contains(QStringLiteral("🗑️ [AppleMLX] 卸载完成")));
}

}  // namespace
}  // namespace parlendo
