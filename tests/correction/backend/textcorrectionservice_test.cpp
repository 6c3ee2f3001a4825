// The correction service on scripted back ends and the virtual clock.
#include "awaitresult.h"
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "correction/correctionerror.h"
#include "correction/correctionmodelstorage.h"
#include "correction/fake/fakecorrectionbackend.h"
#include "correction/modelwarmupmanager.h"
#include "correction/textcorrectionservice.h"
#include "correction/textnormalizer.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;

// ASRSettings needs this and the next type for its constructor; these tests check nothing through
// them.
struct NoIndicators final : RecordingIndicators {
    void hideAll() override {}
};
struct NoUsageSync final : UsageCountsSync {
    void push(const QMap<QString, qint64> &) override {}
};

const QString kModel = QStringLiteral("qwen2.5-1.5b-q4");

// Runs the real service against scripted back ends. A request waits in the fake's pending list
// until the test calls answer() on it, and time passes only through m_scheduler. Lines the service
// prints land in m_printed, while those passed to the log callback of correct() land in m_logged.
class TextCorrectionServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sink is global and captures this fixture, so TearDown() must remove it before the
        // fixture is destroyed.
        setPrintSink([this](const QString &line) { m_printed.append(line); });
        m_settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
        m_settings.setCorrectionModelId(kModel);
        m_settings.setLanguage(QStringLiteral("en-US"));
        m_gguf.insert(kModel);
    }
    void TearDown() override { setPrintSink(nullptr); }

    // The lambdas read the sets when they are called, so a test can add or remove a model after
    // the service has been made and the next call sees it.
    TextCorrectionService::ModelPresence presence()
    {
        return {[this](const QString &id) { return m_gguf.contains(id); },
                [this](const QString &id) { return m_mlx.contains(id); }};
    }

    // Made on first use, so that a test can first change settings or put its own service in
    // m_service. Once m_service is set, this returns it unchanged.
    TextCorrectionService &service()
    {
        if (!m_service) {
            m_service = std::make_unique<TextCorrectionService>(
                m_settings, m_scheduler,
                [this](CorrectionBackend type, const QString &id) {
                    auto backend = std::make_unique<FakeCorrectionBackend>(type, id);
                    // Ownership goes to the service. m_made keeps plain pointers in order of
                    // creation, so its size tells how many back ends were made, and a pointer is
                    // of no use once the service has released its back end.
                    m_made.append(backend.get());
                    return backend;
                },
                presence());
        }
        return *m_service;
    }

    // The newest back end, or null while the service has not needed one. Tests of skipped
    // corrections rely on the null.
    FakeCorrectionBackend *backend() { return m_made.isEmpty() ? nullptr : m_made.last(); }

    // Starts a correction; the answer lands in m_answer once the event loop has run.
    void startCorrect(const QString &text, SessionMode mode = SessionMode::transcribe,
                      SceneType scene = SceneType::general)
    {
        // Clears the answer of an earlier call, so that answer() cannot report it as the new one.
        m_answer.reset();
        service().correct(
            text, mode, scene, std::nullopt, [this](const QString &line) { m_logged.append(line); },
            [this](const QString &result) { m_answer = result; });
    }

    // Empty means that the service has not answered yet, which some tests check on purpose. The
    // event loop has to turn first because the answer to correct() arrives through it.
    std::optional<QString> answer()
    {
        QCoreApplication::processEvents();
        return m_answer;
    }

    // A whole correction whose back end answers `modelAnswer`.
    QString correctWith(const QString &text, const QString &modelAnswer, SessionMode mode = SessionMode::transcribe)
    {
        startCorrect(text, mode);
        // The service may answer without the model, and then there is no back end or nothing
        // pending. In that case modelAnswer goes unused and the service's own answer is returned.
        if (backend() && !backend()->pending.isEmpty())
            backend()->answer(modelAnswer);
        return answer().value_or(QStringLiteral("<no answer>"));
    }

    FakeDefaultsStore m_store;
    FakeLoginItem m_loginItem;
    NoIndicators m_indicators;
    NoUsageSync m_sync;
    // The four objects above are passed to this constructor, so they have to be declared before
    // it.
    ASRSettings m_settings{m_store, m_loginItem, m_indicators, m_sync};
    FakeScheduler m_scheduler;
    QSet<QString> m_gguf;
    QSet<QString> m_mlx;
    // Declared after the settings and the scheduler it is given, so it is destroyed before them.
    std::unique_ptr<TextCorrectionService> m_service;
    QList<FakeCorrectionBackend *> m_made;
    QStringList m_printed;
    QStringList m_logged;
    std::optional<QString> m_answer;
};

TEST_F(TextCorrectionServiceTest, DisabledCorrectionInTranscribeModeReturnsTheTextByteForByte)
{
    m_settings.setCorrectionBackend(CorrectionBackend::disabled);
    const QString text = QStringLiteral("  um  hello??  cd ../src ");
    startCorrect(text);
    EXPECT_EQ(answer(), text);
    EXPECT_TRUE(m_made.isEmpty());
    EXPECT_EQ(m_logged, (QStringList{QStringLiteral("📋 [纠错入口] mode=transcribe backend=关闭 text='%1'").arg(text),
                                     QStringLiteral("⏭️ [纠错] 跳过：纠错关闭且为转录模式")}));
    // Both messages went to the caller's log callback; none was printed.
    EXPECT_TRUE(m_printed.isEmpty());
}

TEST_F(TextCorrectionServiceTest, SkipsTheModelForBlankTextAndForChatAndCodingScenes)
{
    startCorrect(QStringLiteral(" \n "));
    EXPECT_EQ(answer(), QStringLiteral(" \n "));
    EXPECT_TRUE(m_logged.contains(QStringLiteral("⏭️ [纠错] 跳过：空文本")));

    const QString text = QStringLiteral("hello??");
    startCorrect(text, SessionMode::transcribe, SceneType::chat);
    EXPECT_EQ(answer(), normalizeCorrectedText(text, text));
    EXPECT_TRUE(m_printed.contains(QStringLiteral("⏭️ [纠错] chat 场景跳过 LLM（保留口语原文）")));
    startCorrect(text, SessionMode::transcribe, SceneType::coding);
    EXPECT_EQ(answer(), text);
    EXPECT_TRUE(m_printed.contains(QStringLiteral("⏭️ [纠错] coding 场景跳过 LLM（避免干扰代码）")));
    EXPECT_TRUE(m_made.isEmpty());
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);  // no idle timer

    // With scene awareness off, the same chat text does go to the model. The request is left
    // pending, since reaching the back end is all that matters here.
    m_settings.setSceneAwarenessEnabled(false);
    startCorrect(text, SessionMode::transcribe, SceneType::chat);
    ASSERT_NE(backend(), nullptr);
    EXPECT_EQ(backend()->pending.size(), 1);
}

TEST_F(TextCorrectionServiceTest, RejectsChattyAndShortAnswersInTranscribeModeOnly)
{
    // One hundred characters make the length limit easy to read: 69 are 31% shorter and rejected,
    // while 70 are exactly 30% shorter and still accepted.
    const QString hundred = QString(100, QLatin1Char('x'));
    struct Case {
        const char *name;
        SessionMode mode;
        QString text;
        QString modelAnswer;
        bool accepted;
        const char *line;
    };
    // Both checks, for a chatty prefix and for lost text, apply to transcription. The prefix is
    // found whatever its case, as "here's" shows. A rewrite may shrink 100 characters to 10 or
    // begin with "Sure" and is kept.
    const Case cases[] = {
        {"listed prefix", SessionMode::transcribe, QStringLiteral("fix this"),
         QStringLiteral("Sure, the text is: fix this"), false,
         "⚠️ [纠错] 模型在对话而非纠错（前缀检测），保留原文"},
        {"lower-cased prefix", SessionMode::transcribe, QStringLiteral("fix this"), QStringLiteral("here's fix this"),
         false, "⚠️ [纠错] 模型在对话而非纠错（前缀检测），保留原文"},
        {"69 of 100 characters", SessionMode::transcribe, hundred, QString(69, QLatin1Char('x')), false,
         "⚠️ [纠错] 可能内容丢失：输出(69字)比输入(100字)短超过30%，保留原文"},
        {"70 of 100 characters", SessionMode::transcribe, hundred, QString(70, QLatin1Char('x')), true,
         "🔍 [纠错对比] 输入=100字 输出=70字 (-30) | 原文: '"},
        {"rewrite keeps a short answer", SessionMode::rewrite, hundred, QString(10, QLatin1Char('y')), true,
         "🔍 [纠错对比] 输入=100字 输出=10字 (-90)"},
        {"rewrite keeps a chatty answer", SessionMode::rewrite, QStringLiteral("fix this"),
         QStringLiteral("Sure, done"), true, "✅ [纠错] 完成 (耗时 0.00s) -> 'Sure, done'"},
        {"equal length", SessionMode::transcribe, QStringLiteral("abc"), QStringLiteral("abd"), true,
         "🔍 [纠错对比] 输入=3字 输出=3字 (±0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_printed.clear();
        const QString result = correctWith(c.text, c.modelAnswer, c.mode);
        // A rejected answer is replaced by the dictated text, which still goes through the
        // clean-up.
        EXPECT_EQ(result,
                  c.accepted ? normalizeCorrectedText(c.text, c.modelAnswer) : normalizeCorrectedText(c.text, c.text));
        // filter() matches part of a line, so the expected string may be just the start of what is
        // printed.
        EXPECT_FALSE(m_printed.filter(QString::fromUtf8(c.line)).isEmpty()) << m_printed.join(u'\n').toStdString();
        // The count stays at one over all cases, so a new answer replaces the idle timer instead
        // of adding another, and the time limit of the finished call is gone as well.
        EXPECT_EQ(m_scheduler.pendingCount(), 1u);  // every answer, rejected or not, arms the idle timer
    }
    EXPECT_EQ(m_made.size(), 1);  // one back end serves them all
}

TEST_F(TextCorrectionServiceTest, ATimeOutCancelsTheGenerationAndAnswersOnceItHasStopped)
{
    const QString text = QStringLiteral("hello??");
    startCorrect(text);
    ASSERT_NE(backend(), nullptr);
    // A transcription has 5 s. One millisecond short of that nothing is cancelled; the next
    // millisecond triggers the cancel.
    m_scheduler.advance(4999ms);
    EXPECT_EQ(backend()->cancelCalls, 0);
    m_scheduler.advance(1ms);
    EXPECT_EQ(backend()->cancelCalls, 1);
    EXPECT_FALSE(answer().has_value());  // the generation still uses the context

    // The back end reports a plain cancellation. As the time limit caused it, the service prints
    // it as a time-out and falls back to the dictated text.
    backend()->answer(Error::make(QString::fromLatin1(kCancelledErrorCode)));
    EXPECT_EQ(answer(), normalizeCorrectedText(text, text));
    // The 5.00 s come from the virtual clock, so the printed duration is exact.
    EXPECT_EQ(m_printed.filter(QStringLiteral("❌ [纠错] 失败 (耗时 5.00s): 推理超时（5 秒）, 降级使用原文")).size(), 1);
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);  // a failure arms no idle timer

    // A rewrite gets 8 s; an answer in time cancels nothing.
    startCorrect(text, SessionMode::rewrite);
    m_scheduler.advance(7999ms);
    backend()->answer(QStringLiteral("done"));
    EXPECT_EQ(answer(), QStringLiteral("done"));
    // The count runs on over both calls of the same back end. It is still the one cancel from the
    // time-out above.
    EXPECT_EQ(backend()->cancelCalls, 1);
}

TEST_F(TextCorrectionServiceTest, SwitchesRuntimeWhenOnlyTheOtherFormIsPresent)
{
    struct Case {
        const char *name;
        CorrectionBackend configured;
        bool gguf;
        bool mlx;
        CorrectionBackend chosen;
        // Null when no switch is expected.
        const char *switchLine;
    };
    // A switch needs the other form to be present. With neither form on disk the configured
    // runtime stays, and no switch line is logged.
    const Case cases[] = {
        {"MLX configured, only GGUF", CorrectionBackend::appleMlx, true, false, CorrectionBackend::llamaCpp,
         "⚠️ MLX 模型不存在，自动切换到 llama.cpp"},
        {"llama configured, only MLX", CorrectionBackend::llamaCpp, false, true, CorrectionBackend::appleMlx,
         "⚠️ GGUF 模型不存在，自动切换到 Apple MLX"},
        {"llama configured, nothing", CorrectionBackend::llamaCpp, false, false, CorrectionBackend::llamaCpp, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The service keeps its back end between calls, so each case needs a new service to choose
        // afresh. The pointers in m_made belong to the old one and go with it.
        m_service.reset();
        m_made.clear();
        m_logged.clear();
        m_settings.setCorrectionBackend(c.configured);
        m_gguf = c.gguf ? QSet<QString>{kModel} : QSet<QString>{};
        m_mlx = c.mlx ? QSet<QString>{kModel} : QSet<QString>{};
        // Two calls show that the forms are looked up on each call, which logs the switch line
        // twice, while the chosen back end is made once and reused.
        for (int call = 0; call < 2; ++call)
            correctWith(QStringLiteral("abc"), QStringLiteral("abc"));
        ASSERT_EQ(m_made.size(), 1);
        EXPECT_EQ(m_made.first()->type, c.chosen);
        EXPECT_EQ(m_logged.filter(QStringLiteral("自动切换")).size(), c.switchLine ? 2 : 0);
        if (c.switchLine) {
            EXPECT_TRUE(m_logged.contains(QString::fromUtf8(c.switchLine)));
        }
        // The probe line names the configured runtime, even where the other one was chosen.
        EXPECT_TRUE(m_logged.contains(
            QStringLiteral("🔍 [模型探测] modelId=%1 gguf=%2 mlx=%3 configured=%4")
                .arg(kModel, c.gguf ? u"true" : u"false", c.mlx ? u"true" : u"false", rawValue(c.configured))));
    }
}

TEST_F(TextCorrectionServiceTest, WithoutTheMlxRuntimeAnMlxFolderCountsAsAbsent)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    // The model paths follow this variable, so the files made below land in the temporary folder.
    // It has to be set before the paths are asked for.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QDir().mkpath(mlxModelPath(kModel));
    QFile(mlxModelPath(kModel) + QStringLiteral("/config.json")).open(QIODevice::WriteOnly);
    QFile(ggufModelPath(kModel)).open(QIODevice::WriteOnly);

    // The flag says whether the MLX runtime can be used. With false, a complete MLX folder is
    // reported as absent, while the GGUF answer does not depend on it.
    const TextCorrectionService::ModelPresence unavailable = TextCorrectionService::storagePresence(false);
    const TextCorrectionService::ModelPresence available = TextCorrectionService::storagePresence(true);
    EXPECT_FALSE(unavailable.mlx(kModel));
    EXPECT_TRUE(available.mlx(kModel));
    EXPECT_TRUE(unavailable.gguf(kModel));

    m_settings.setCorrectionBackend(CorrectionBackend::appleMlx);
    // Built here instead of by service(), which would look in the fixture's sets. correctWith()
    // then finds m_service set and uses this one with the real files.
    m_service = std::make_unique<TextCorrectionService>(
        m_settings, m_scheduler,
        [this](CorrectionBackend type, const QString &id) {
            auto backend = std::make_unique<FakeCorrectionBackend>(type, id);
            m_made.append(backend.get());
            return backend;
        },
        unavailable);
    // MLX is configured and its folder exists, yet the service must treat it as missing and switch
    // to the GGUF file.
    correctWith(QStringLiteral("abc"), QStringLiteral("abc"));
    ASSERT_EQ(m_made.size(), 1);
    EXPECT_EQ(m_made.first()->type, CorrectionBackend::llamaCpp);
    EXPECT_TRUE(m_logged.contains(QStringLiteral("⚠️ MLX 模型不存在，自动切换到 llama.cpp")));
    qputenv("XDG_DATA_HOME", oldHome);
}

TEST_F(TextCorrectionServiceTest, UnloadsTheModelAfterSixHundredIdleSecondsAndKeepsTheBackEnd)
{
    correctWith(QStringLiteral("abc"), QStringLiteral("abc"));
    FakeCorrectionBackend *held = backend();
    // The 600 s run from the end of the correction above: nothing happens at 599 s, and the model
    // is unloaded one second later.
    m_scheduler.advance(599s);
    EXPECT_EQ(held->unloadCalls, 0);
    m_scheduler.advance(1s);
    EXPECT_EQ(held->unloadCalls, 1);
    // The idle timer frees the model but leaves the back end object in place, unlike unload() on
    // the service, which gives it up.
    EXPECT_EQ(service().currentBackend(), held);

    // The next use goes to the same back end, which loads its model again itself.
    EXPECT_EQ(correctWith(QStringLiteral("abc"), QStringLiteral("abd")), QStringLiteral("abd"));
    EXPECT_EQ(m_made.size(), 1);
}

TEST_F(TextCorrectionServiceTest, TheIdleTimerWaitsForARunningGeneration)
{
    correctWith(QStringLiteral("abc"), QStringLiteral("abc"));
    FakeCorrectionBackend *held = backend();
    std::optional<QString> translated;
    // Starts while the idle timer of the first correction is running, and stays unanswered until
    // that timer would be due.
    service().translateStream(
        QStringLiteral("long text"), [](const QString &) {}, [&](const QString &text) { translated = text; });
    ASSERT_EQ(held->pending.size(), 1);

    // At 600 s the translation is still running. Unloading now would take the model away from it,
    // so the timer must neither unload nor cancel.
    m_scheduler.advance(600s);
    EXPECT_EQ(held->unloadCalls, 0);
    EXPECT_EQ(held->cancelCalls, 0);
    held->answer(QStringLiteral("译文"));
    // This answer arrives during answer() itself, so no turn of the event loop is needed.
    EXPECT_EQ(translated, QStringLiteral("译文"));
    m_scheduler.advance(599s);
    EXPECT_EQ(held->unloadCalls, 0);  // the translation was a use: 600 s from its end
    m_scheduler.advance(1s);
    EXPECT_EQ(held->unloadCalls, 1);
}

TEST_F(TextCorrectionServiceTest, TranslationsAreTrimmedNotNormalisedAndFallBackToTheText)
{
    EXPECT_EQ(correctWith(QStringLiteral("你好"), QStringLiteral("\nHello??\n"), SessionMode::translate),
              QStringLiteral("Hello??"));
    // An empty model answer counts as no translation, so the user gets the source text back.
    EXPECT_EQ(correctWith(QStringLiteral("你好"), QString(), SessionMode::translate), QStringLiteral("你好"));
    startCorrect(QStringLiteral("你好"), SessionMode::translate);
    m_scheduler.advance(60s);  // no time limit
    EXPECT_EQ(backend()->cancelCalls, 0);
    backend()->answer(CorrectionError::inferenceFailed(QStringLiteral("x")).toError());
    EXPECT_EQ(answer(), QStringLiteral("你好"));
    // The failure arrived after 60 s of virtual time, which the printed duration shows.
    EXPECT_EQ(m_printed.filter(QStringLiteral("❌ [翻译] 失败 (耗时 60.00s): 推理失败：x")).size(), 1);
}

TEST_F(TextCorrectionServiceTest, WithCorrectionDisabledTranslationNeedsADownloadedModel)
{
    // Turning correction off concerns plain dictation only. Translations and rewrites still use a
    // model, provided one has been downloaded.
    m_settings.setCorrectionBackend(CorrectionBackend::disabled);
    m_gguf.clear();
    startCorrect(QStringLiteral("你好"), SessionMode::translate);
    // Without a model the text comes back unchanged with a printed hint, and no back end is made.
    EXPECT_EQ(answer(), QStringLiteral("你好"));
    EXPECT_TRUE(m_printed.contains(QStringLiteral("⚠️ [翻译] "
                                                  "需要下载优化模型才能使用。请在「模型管理」中下载一个优化模型。")));
    EXPECT_TRUE(m_made.isEmpty());

    // Presence is looked up on each call, so the same service can use the model as soon as it
    // appears.
    m_gguf.insert(kModel);
    EXPECT_EQ(correctWith(QStringLiteral("rewrite me"), QStringLiteral("rewritten"), SessionMode::rewrite),
              QStringLiteral("rewritten"));
    ASSERT_EQ(m_made.size(), 1);
    // The disabled setting names no runtime; the service takes the one whose form is present.
    EXPECT_EQ(m_made.first()->type, CorrectionBackend::llamaCpp);
}

TEST_F(TextCorrectionServiceTest, ClassifiesWithinThreeSecondsOrAnswersGeneral)
{
    std::optional<SceneType> scene;
    // Clears the last result first, so that a scene left from an earlier call cannot pass for the
    // new one.
    auto classify = [&](const QString &name) {
        scene.reset();
        service().classifyScene(name, [&](SceneType s) { scene = s; });
        QCoreApplication::processEvents();
    };
    classify(QStringLiteral("Editor"));
    // The blank and the line break around the word are ignored when it is matched to a scene, but
    // the printed line shows the raw answer.
    backend()->answer(QStringLiteral(" coding\n"));
    EXPECT_EQ(scene, SceneType::coding);
    EXPECT_TRUE(m_printed.contains(QStringLiteral("🔍 [场景分类] 'Editor' → coding (raw: ' coding\n')")));

    classify(QStringLiteral("Slow"));
    // The limit of 3 s passes, but as with corrections the caller hears nothing until the
    // generation has stopped.
    m_scheduler.advance(3s);
    EXPECT_FALSE(scene.has_value());
    // The model did name a scene, but too late. The answer is dropped, and the result is the
    // general scene.
    backend()->answer(QStringLiteral("chat"));
    EXPECT_EQ(scene, SceneType::general);
    EXPECT_TRUE(m_printed.contains(QStringLiteral("⚠️ [场景分类] 失败 'Slow': 推理超时（3 秒）")));

    // With correction off, classification answers general at once and without a message.
    m_settings.setCorrectionBackend(CorrectionBackend::disabled);
    m_printed.clear();
    classify(QStringLiteral("Editor"));
    EXPECT_EQ(scene, SceneType::general);
    EXPECT_TRUE(m_printed.isEmpty());
}

TEST_F(TextCorrectionServiceTest, AfterUnloadTheNextCorrectionMakesANewBackEnd)
{
    correctWith(QStringLiteral("abc"), QStringLiteral("abc"));
    // An explicit unload drops the back end and stops the idle timer, which would otherwise have
    // nothing left to unload.
    service().unload();
    EXPECT_EQ(m_made.first()->unloadCalls, 1);
    EXPECT_EQ(service().currentBackend(), nullptr);
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);
    // The service has to make a second back end here, whereas after an idle unload it goes on with
    // the first.
    EXPECT_EQ(correctWith(QStringLiteral("abc"), QStringLiteral("abd")), QStringLiteral("abd"));
    EXPECT_EQ(m_made.size(), 2);
}

TEST_F(TextCorrectionServiceTest, DictatedCodeKeepsItsDotsAndMarks)
{
    const QString command = QStringLiteral("cd ../src && ls ?? 侧边男");
    startCorrect(command, SessionMode::transcribe, SceneType::coding);
    EXPECT_EQ(answer(), command) << "the coding scene skips the model and the mark clean-up";

    // A rewrite bound for code reaches the model; its answer keeps its marks too, and so does
    // the fallback when the model fails.
    startCorrect(command, SessionMode::rewrite, SceneType::coding);
    backend()->answer(command);
    EXPECT_EQ(answer(), command);
    startCorrect(command, SessionMode::rewrite, SceneType::coding);
    backend()->answer(CorrectionError::inferenceFailed(QStringLiteral("x")).toError());
    EXPECT_EQ(answer(), command);
}

// Scene awareness off: the model is used and its prompt is not shaped by the application, yet text
// bound for a terminal keeps "../" and "??" whichever way the answer comes back.
TEST_F(TextCorrectionServiceTest, DictatedCodeKeepsItsDotsAndMarksWithSceneAwarenessOff)
{
    // Tests that two uses of the scene stay apart: the prompt follows the scene awareness setting,
    // while the clean-up follows the scene the caller passed.
    m_settings.setSceneAwarenessEnabled(false);
    const QString command = QStringLiteral("cd ../src && ls ??");
    struct Case {
        const char *name;
        SessionMode mode;
        std::optional<QString> modelAnswer;  // none: the model fails
    };
    const Case cases[] = {
        {"transcribe, model answers", SessionMode::transcribe, command},
        {"transcribe, model fails", SessionMode::transcribe, std::nullopt},
        {"rewrite, model answers", SessionMode::rewrite, command},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startCorrect(command, c.mode, SceneType::coding);
        ASSERT_NE(backend(), nullptr);
        // The answer to the previous case took its request off the list, so the first entry
        // belongs to this case.
        ASSERT_EQ(backend()->pending.size(), 1);
        // The caller passed the coding scene, but with awareness off the model is told general.
        EXPECT_EQ(backend()->pending.first().request.scene, SceneType::general);
        if (c.modelAnswer)
            backend()->answer(*c.modelAnswer);
        else
            backend()->answer(CorrectionError::inferenceFailed(QStringLiteral("x")).toError());
        EXPECT_EQ(answer(), command);
    }
    // The same command with the same setting, but for a general scene. Only the passed scene
    // differs, so it alone decides whether the marks are kept.
    startCorrect(command, SessionMode::transcribe, SceneType::general);
    backend()->answer(command);
    EXPECT_EQ(answer(), QStringLiteral("cd ./src && ls ?")) << "elsewhere the marks are still cleaned up";
}

TEST_F(TextCorrectionServiceTest, ClassificationAndWarmUpUseTheBackEndACorrectionChose)
{
    // MLX configured, only the GGUF file present: llama serves everything.
    m_settings.setCorrectionBackend(CorrectionBackend::appleMlx);
    // Left unanswered on purpose, so that the classification and the warm-up below meet a busy
    // back end.
    startCorrect(QStringLiteral("abc"));
    ASSERT_EQ(m_made.size(), 1);
    FakeCorrectionBackend *llama = m_made.first();
    ASSERT_EQ(llama->type, CorrectionBackend::llamaCpp);

    std::optional<SceneType> scene;
    service().classifyScene(QStringLiteral("Editor"), [&](SceneType s) { scene = s; });
    service().warmup();
    // Both calls must look up the present form as the correction did. Going by the configured
    // runtime would make an MLX back end and replace the one in use.
    EXPECT_EQ(m_made.size(), 1) << "no MLX back end was made";
    EXPECT_EQ(llama->unloadCalls, 0);
    EXPECT_EQ(llama->cancelCalls, 0);
    EXPECT_EQ(llama->loadCalls, 1);
    // The correction and the classification are waiting. The warm-up shows up as a load, not as a
    // pending request.
    ASSERT_EQ(llama->pending.size(), 2);

    // The fake answers its oldest request first, so this goes to the correction and the next
    // answer to the classification.
    llama->answer(QStringLiteral("abd"));
    EXPECT_EQ(answer(), QStringLiteral("abd"));
    llama->answer(QStringLiteral("coding"));
    QCoreApplication::processEvents();
    EXPECT_EQ(scene, SceneType::coding);
}

TEST_F(TextCorrectionServiceTest, AReplacedBackEndIsReleasedOnlyOnceItHasAnsweredEveryCall)
{
    const QString other = QStringLiteral("qwen2.5-3b-q4");
    m_gguf.insert(other);
    startCorrect(QStringLiteral("abc"));
    FakeCorrectionBackend *first = backend();
    bool firstDestroyed = false;
    // The fake reports its own destruction, since the test cannot ask the pointer whether it is
    // still valid.
    first->onDestroyed = [&] { firstDestroyed = true; };

    // Another model is chosen while the first still corrects.
    m_settings.setCorrectionModelId(other);
    std::optional<SceneType> scene;
    service().classifyScene(QStringLiteral("Editor"), [&](SceneType s) { scene = s; });
    // The new model id needs a second back end, which becomes the current one at once. The first
    // must be neither unloaded nor cancelled, because its correction is still running.
    ASSERT_EQ(m_made.size(), 2);
    EXPECT_EQ(service().currentBackend(), m_made.last());
    EXPECT_EQ(first->unloadCalls, 0);
    EXPECT_EQ(first->cancelCalls, 0);

    // Its time-out still reaches it.
    m_scheduler.advance(5s);
    // The time limit belongs to the call and must cancel the back end that runs it, not the
    // current one.
    EXPECT_EQ(first->cancelCalls, 1);
    first->answer(QStringLiteral("abd"));
    QCoreApplication::processEvents();
    // "abd" came after the time limit, so it is dropped and the dictated "abc" is used.
    EXPECT_EQ(m_answer, normalizeCorrectedText(QStringLiteral("abc"), QStringLiteral("abc")));
    // From here on `first` points to a destroyed object and must not be used.
    EXPECT_TRUE(firstDestroyed) << "released once it had answered";
}

// Counts the warm-ups, to show both that one happened and that it did not happen too early.
struct RecognizerSpy final : RecognizerWarmup {
    int calls = 0;
    void warmUp(const ASRSettings &) override { ++calls; }
};

TEST_F(TextCorrectionServiceTest, WarmUpStartsTheRecogniserAndTheCorrectionModelWithoutWaiting)
{
    RecognizerSpy senseVoice;
    // The map holds a plain pointer to the spy, so the spy is declared first and outlives the
    // manager.
    ModelWarmupManager warmup(m_settings, service(), m_scheduler, {{ASRProviderType::senseVoice, &senseVoice}});
    m_settings.setProvider(ASRProviderType::senseVoice);

    warmup.warmupAll();
    EXPECT_EQ(senseVoice.calls, 0);  // on the next turn
    ASSERT_NE(backend(), nullptr);
    // The correction model starts loading inside warmupAll(), while the recogniser waits for the
    // scheduler.
    EXPECT_EQ(backend()->loadCalls, 1);
    // Readied for a dictation under the current settings.
    ASSERT_EQ(backend()->warmUps.size(), 1);
    // The setting is "en-US"; the request carries only the language part.
    EXPECT_EQ(backend()->warmUps.first().languageCode, QStringLiteral("en"));
    EXPECT_EQ(backend()->warmUps.first().mode, SessionMode::transcribe);
    EXPECT_TRUE(backend()->warmUps.first().text.isEmpty());
    EXPECT_TRUE(m_printed.contains(QStringLiteral("🧠 [Warmup] 模型预热指令已发出")));
    // Runs what is already due without moving the clock.
    m_scheduler.runDue();
    EXPECT_EQ(senseVoice.calls, 1);
    EXPECT_EQ(m_scheduler.pendingCount(), 0u);  // no idle timer from a warm-up

    // The system recogniser has no warm-up; with correction disabled only the line is printed.
    m_settings.setProvider(ASRProviderType::apple);
    m_settings.setCorrectionBackend(CorrectionBackend::disabled);
    m_printed.clear();
    warmup.warmupAll();
    m_scheduler.runDue();
    // Still the one call from before: the map has no entry for this provider, so the spy is not
    // used in its place.
    EXPECT_EQ(senseVoice.calls, 1);
    EXPECT_EQ(m_made.size(), 1);
    EXPECT_EQ(m_printed, QStringList{QStringLiteral("🧠 [Warmup] 模型预热指令已发出")});
}

}  // namespace
}  // namespace parlendo
