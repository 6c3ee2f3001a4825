/*
 * Checks the error texts shown to the user, the test for a model that repeats itself, and the
 * character counting by grapheme clusters. Each error is turned into a general Error and back,
 * which must not lose anything. The repetition cases compare the last 40 characters with the 40
 * before them, where a character is a whole cluster, the same unit that the last test pins down.
 */
#include "core/graphemes.h"
#include "correction/correctionerror.h"
#include "correction/repetitionloop.h"

#include <gtest/gtest.h>

using namespace parlendo;

TEST(CorrectionError, Descriptions)
{
    struct Case {
        CorrectionError error;
        QString expected;
    };
    // Seconds are cut off and not rounded: 8.9 is shown as 8.
    const Case cases[] = {
        {CorrectionError::timeout(5), QStringLiteral("推理超时（5 秒）")},
        {CorrectionError::timeout(3), QStringLiteral("推理超时（3 秒）")},
        {CorrectionError::timeout(8.9), QStringLiteral("推理超时（8 秒）")},
        {CorrectionError::modelNotDownloaded(QStringLiteral("qwen2.5-1.5b-q4")),
         QStringLiteral("模型未下载：qwen2.5-1.5b-q4")},
        {CorrectionError::backendUnavailable(QStringLiteral("x")), QStringLiteral("后端不可用：x")},
        {CorrectionError::inferenceFailed(QStringLiteral("decode 1")), QStringLiteral("推理失败：decode 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        const Error generic = c.error.toError();
        EXPECT_EQ(generic.message, c.expected);
        EXPECT_EQ(CorrectionError::fromError(generic), c.error);
    }
    // A cancellation is not one of these errors, so the conversion back yields nothing.
    EXPECT_FALSE(CorrectionError::fromError(Error::make(QLatin1String(kCancelledErrorCode))));
}

namespace {

QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

}  // namespace

TEST(RepetitionLoop, Cases)
{
    const QString block = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCD");  // 40
    ASSERT_EQ(block.size(), 40);
    QString changedOnce = QStringLiteral("prefix ") + repeated(block, 3);
    // The text has 7 + 120 = 127 characters, and the last block starts at index 87. Index 86 is
    // therefore the end of the block before it, and one difference is enough to rule out a loop.
    changedOnce[changedOnce.size() - 41] = u'#';        // one character of the block before the last
    const QString thumbs = QStringLiteral("👍🏽");  // two code points, one character
    const QString flag = QStringLiteral("🇯🇵");
    struct Case {
        const char *name;
        QString text;
        bool expected;
    };
    // Two blocks of 40 need 80 characters, so 79 equal ones are not yet a loop. The emoji cases
    // fail if UTF-16 units are counted: 79 thumbs are 316 units but still too short.
    const Case cases[] = {
        {"79 characters of repeats", repeated(QStringLiteral("a"), 79), false},
        {"one block twice", block + block, true},
        {"long text ending in a repeat", QStringLiteral("The start differs. ") + block + block, true},
        {"one character differs", changedOnce, false},
        {"emoji with modifiers are one character", repeated(thumbs, 80), true},
        {"79 emoji", repeated(thumbs, 79), false},
        {"flags", repeated(flag, 80), true},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectRepetitionLoop(c.text), c.expected);
    }
}

TEST(Graphemes, CountsAndPrefixes)
{
    // Five characters in twelve UTF-16 units: an "e" with a combining accent, an emoji with its
    // skin tone, a flag made of two code points, and two plain ones.
    const QString text = QStringLiteral("e\u0301👍🏽🇯🇵中a");
    EXPECT_EQ(graphemeCount(text), 5);
    EXPECT_EQ(graphemeClusters(text).at(1), QStringLiteral("👍🏽"));
    // The prefix ends between characters, so it keeps the accent, the skin tone and both halves of
    // the flag.
    EXPECT_EQ(graphemePrefix(text, 3), QStringLiteral("e\u0301👍🏽🇯🇵"));
    EXPECT_EQ(graphemePrefix(text, 50), text);
    EXPECT_EQ(graphemePrefix(text, 0), QString());
}
