/*
 * Checks how the final text is made from the recognised text and the model's candidate: a blank
 * candidate gives way to the recognised text, then known misheard terms are replaced and repeated
 * punctuation is collapsed. The table passes no scene; the second test passes one and shows that
 * coding skips the clean-up but not the choice between the two texts.
 */
#include "correction/textnormalizer.h"

#include <gtest/gtest.h>

using namespace parlendo;

TEST(TextNormalizer, Cases)
{
    struct Case {
        const char *name;
        QString recognized;
        QString candidate;
        QString expected;
    };
    // Runs of one mark collapse before mixed pairs do, and pairs get a single pass. So 。。 becomes
    // 。, but in 。.。 the first two marks merge into 。 and the last stays, giving 。。 with no second
    // collapse. In a mixed pair the full-width mark wins in either order.
    const Case cases[] = {
        {"empty candidate takes recognised, normalised", QStringLiteral("历史纪绿。。"), QString(),
         QStringLiteral("历史记录。")},
        {"blank candidate takes recognised", QStringLiteral(" 剪切板 "), QStringLiteral(" \n\t "),
         QStringLiteral(" 剪贴板 ")},
        {"longest term first", QString(), QStringLiteral("打开侧边男的设置"), QStringLiteral("打开侧边栏的设置")},
        {"shorter term alone", QString(), QStringLiteral("侧边男"), QStringLiteral("侧边栏")},
        {"every term", QString(), QStringLiteral("贴交代码后语音书入到模型管里"),
         QStringLiteral("提交代码后语音输入到模型管理")},
        {"term and run of commas", QString(), QStringLiteral("在历史纪绿里找，，，"),
         QStringLiteral("在历史记录里找，")},
        {"ellipsis collapses", QString(), QStringLiteral("Wait..."), QStringLiteral("Wait.")},
        {"run of bangs", QString(), QStringLiteral("Really!!!"), QStringLiteral("Really!")},
        {"cjk then ascii", QString(), QStringLiteral("好。.吗"), QStringLiteral("好。吗")},
        {"ascii then cjk", QString(), QStringLiteral("好.。吗"), QStringLiteral("好。吗")},
        {"question marks mixed", QString(), QStringLiteral("真的？?"), QStringLiteral("真的？")},
        {"pair step runs once", QString(), QStringLiteral("。.。"), QStringLiteral("。。")},
        {"different marks stay", QString(), QStringLiteral("?! ！?"), QStringLiteral("?! ！?")},
        {"surrounding spaces stay", QString(), QStringLiteral("  hello,, world \n"),
         QStringLiteral("  hello, world \n")},
        {"nothing to do", QStringLiteral("x"), QStringLiteral("A plain sentence."),
         QStringLiteral("A plain sentence.")},
        {"model answer wins over recognised", QStringLiteral("侧边男"), QStringLiteral("OK"), QStringLiteral("OK")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeCorrectedText(c.recognized, c.candidate), c.expected);
    }
}

// The coding scene skips the model so as not to disturb code; normalising would still do so.
TEST(TextNormalizer, CodingSceneKeepsTextUnchanged)
{
    const QString command = QStringLiteral("cd ../src && ls ?? 侧边男");
    EXPECT_EQ(normalizeCorrectedText(command, command, SceneType::coding), command);
    // Even in coding a blank candidate falls back to the recognised text, here with its dots and
    // misheard term intact.
    EXPECT_EQ(normalizeCorrectedText(command, QStringLiteral("  "), SceneType::coding), command);
    EXPECT_EQ(normalizeCorrectedText(command, QStringLiteral("git log ..."), SceneType::coding),
              QStringLiteral("git log ..."));
    // Every other scene, chat included, is still normalised.
    for (SceneType scene : {SceneType::chat, SceneType::general, SceneType::writing}) {
        EXPECT_EQ(normalizeCorrectedText(command, command, scene), QStringLiteral("cd ./src && ls ? 侧边栏"));
    }
}
