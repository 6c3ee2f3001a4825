/*
 * Exercises the punctuation service through one fixture: loading, the texts it skips, and its
 * failures. The service answers through callbacks, so two helpers wait for an answer and hand it
 * back as a plain value. The tests compare the answers and also the printed lines, which
 * takePrinted() hands over and clears, so a test interested in one call first discards what
 * loading printed. A table at the end checks the collapsing of repeated marks, which needs neither
 * a service nor a model.
 */
#include "enginetestsupport.h"
#include "recognition/punctuationservice.h"

namespace parlendo {
namespace {

using test::Awaited;
using test::EngineTest;

class PunctuationTest : public EngineTest {
protected:
    Result<void> loadNow()
    {
        Awaited<Result<void>> loaded;
        service.load(loaded.callback());
        return loaded.get();
    }
    QString punctuate(const QString &text)
    {
        Awaited<QString> answer;
        service.addPunctuation(text, answer.callback());
        return answer.get();
    }

    // A fresh fixture is built for each test, so the service starts unloaded every time.
    PunctuationService service;
};

TEST_F(PunctuationTest, LoadsOnceAndPunctuatesWithTheModel)
{
    installPunctuation();
    ASSERT_TRUE(loadNow().ok());
    // The second load succeeds as well but prints nothing: the list below holds a single pair of
    // lines for the two calls.
    ASSERT_TRUE(loadNow().ok());
    EXPECT_EQ(takePrinted(),
              (QStringList{QStringLiteral("🔤 [Punctuation] 加载模型"), QStringLiteral("✅ [Punctuation] 加载完成")}));

    EXPECT_EQ(punctuate(QStringLiteral("hello world how are you 你好世界吗")),
              QStringLiteral("hello，world。how are you？你好，世界。吗？"));
    EXPECT_EQ(takePrinted(),
              (QStringList{
                  QStringLiteral("🔤 [Punct] addPunctuation 调用, isLoaded=true, ptr=true"),
                  QStringLiteral("🔤 [Punct] 输入: 'hello world how are you 你好世界吗'"),
                  QStringLiteral("🔤 [Punct] sherpa 输出: 'hello，world。how are you？你好，世界。吗？'"),
                  QStringLiteral("🔤 [Punct] 最终结果: 'hello，world。how are you？你好，世界。吗？' (changed=true)")}));
}

TEST_F(PunctuationTest, SkipsTextsThatNeedNoModel)
{
    installPunctuation();
    ASSERT_TRUE(loadNow().ok());
    // Clears the lines from loading, so that index 1 further down counts from the call under test.
    takePrinted();
    const struct {
        const char *name;
        const char *text;
        const char *line;
    } cases[] = {
        {"empty", "", "🔤 [Punct] ❌ 跳过: 文本为空"},
        {"blanks only", " \n\t", "🔤 [Punct] ❌ 跳过: 文本为空"},
        {"full-width full stop", "你好世界。", "🔤 [Punct] ⏭ 跳过: 已含终结标点 '。'"},
        {"ASCII question mark before blanks", "how are you?  ", "🔤 [Punct] ⏭ 跳过: 已含终结标点 '?'"},
        {"full-width exclamation", "好！", "🔤 [Punct] ⏭ 跳过: 已含终结标点 '！'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(punctuate(text), text);
        EXPECT_EQ(takePrinted().value(1), QString::fromUtf8(c.line));
    }
}

TEST_F(PunctuationTest, ATrailingCommaIsNotTerminalAndTheUntrimmedTextReachesTheModel)
{
    installPunctuation();
    ASSERT_TRUE(loadNow().ok());
    takePrinted();
    // The printed input still has its leading blank while the answer has lost it, so the blank
    // goes missing after the input has been logged.
    EXPECT_EQ(punctuate(QStringLiteral(" hello world，")), QStringLiteral("hello，world。"));
    EXPECT_TRUE(takePrinted().contains(QStringLiteral("🔤 [Punct] 输入: ' hello world，'")));
}

TEST_F(PunctuationTest, WithoutALoadedModelTheTextComesBackUnchanged)
{
    EXPECT_EQ(punctuate(QStringLiteral("hello world")), QStringLiteral("hello world"));
    EXPECT_EQ(takePrinted(), (QStringList{QStringLiteral("🔤 [Punct] addPunctuation 调用, isLoaded=false, ptr=false"),
                                          QStringLiteral("🔤 [Punct] ❌ 跳过: 模型未加载")}));
}

TEST_F(PunctuationTest, LoadFailuresCarryTheirTexts)
{
    const Result<void> missing = loadNow();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, PunctuationError::kModelNotDownloaded);
    EXPECT_EQ(missing.error().message, QStringLiteral("标点恢复模型未下载，请在模型管理页下载"));

    // With a file present the failure moves from the download check to sherpa's loader, which
    // cannot make a model of 2048 equal bytes.
    writeFile(PunctuationService::modelDirectory(), QStringLiteral("model.onnx"), QByteArray(2048, '\x17'));
    const Result<void> damaged = loadNow();
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().message, QStringLiteral("标点模型加载失败：SherpaOnnxCreateOfflinePunctuation 返回 nil"));
    EXPECT_FALSE(service.isLoaded());

    installPunctuation();
    EXPECT_TRUE(loadNow().ok()) << "a failed load is not remembered";
    service.unload();
    EXPECT_FALSE(service.isLoaded());
    EXPECT_TRUE(takePrinted().contains(QStringLiteral("🗑️ [Punctuation] 已卸载")));
}

TEST(PunctuationCollapse, ShrinksRunsOfOneMarkOnly)
{
    // Only equal neighbours shrink: in "a，，b,,c" each pair becomes one mark, while "，,，," keeps
    // all four because no mark is followed by itself.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"好。。", "好。"},       {"好。。。。。", "好。"},     {"wait!!!", "wait!"}, {"a，，b,,c", "a，b,c"},
        {"真的？！", "真的？！"}, {"嗯。？。？", "嗯。？。？"}, {"1..2", "1.2"},      {"", ""},
        {"no marks", "no marks"}, {"，,，,", "，,，,"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PunctuationService::collapseDoubledMarks(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

}  // namespace
}  // namespace parlendo
