// The streamed-output rules both back ends share, on a hand-moved clock.
#include "correction/streamchunker.h"
#include "correction/utf8piecedecoder.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

using namespace std::chrono_literals;

// The chunker calls back into this fixture for the time and for each chunk it hands out, so a test
// moves m_now by hand and reads m_chunks to see what has gone out so far.
class StreamChunkerTest : public testing::Test {
protected:
    StreamChunker chunker(SessionMode mode)
    {
        return StreamChunker(
            mode, [this](const QString &text) { m_chunks.append(text); }, [this] { return m_now; });
    }

    StreamChunker::Clock::time_point m_now{};
    QStringList m_chunks;
};

TEST_F(StreamChunkerTest, HandsOutAfterMoreThanThirtyOneCharactersOrEightyMilliseconds)
{
    StreamChunker c = chunker(SessionMode::transcribe);
    EXPECT_TRUE(c.add(QString(31, QLatin1Char('a'))));
    EXPECT_TRUE(m_chunks.isEmpty());  // 31 is not more than 31
    EXPECT_TRUE(c.add(QStringLiteral("b")));
    EXPECT_EQ(m_chunks, QStringList{QString(31, QLatin1Char('a')) + QLatin1Char('b')});

    // The first chunk went out at time zero, so "c" waits at 79 ms. At 80 ms the arrival of "d"
    // releases both as one chunk, "cd".
    m_now += 79ms;
    c.add(QStringLiteral("c"));
    EXPECT_EQ(m_chunks.size(), 1);
    m_now += 1ms;
    c.add(QStringLiteral("d"));
    EXPECT_EQ(m_chunks.last(), QStringLiteral("cd"));
    // No time has passed since "cd", so "e" stays held until finish() hands it out. finish()
    // returns the whole text, not just the remainder.
    c.add(QStringLiteral("e"));
    EXPECT_EQ(c.finish(), QString(31, QLatin1Char('a')) + QStringLiteral("bcde"));
    EXPECT_EQ(m_chunks.last(), QStringLiteral("e"));
}

TEST_F(StreamChunkerTest, AStopMarkerEndsTheStreamAndOnlyTheTextBeforeItGoesOut)
{
    struct Case {
        const char *name;
        QStringList pieces;
        QString final;
        QString handedOut;
        bool ends;
    };
    // A marker counts only at the end of the text so far. When it is split over two pieces, its
    // first half still goes out, as "Hi<end_of", but the final text loses it. With "b" after the
    // marker the stream stays open and nothing is cut.
    const Case cases[] = {
        {"marker in the last piece",
         {QStringLiteral("Hi"), QStringLiteral(" there<|im_end|>")},
         QStringLiteral("Hi there"),
         QStringLiteral("Hi there"),
         true},
        {"marker over two pieces",
         {QStringLiteral("Hi<end_of"), QStringLiteral("_turn>")},
         QStringLiteral("Hi"),
         QStringLiteral("Hi<end_of"),
         true},
        {"marker with text after it",
         {QStringLiteral("a<|eot_id|>b")},
         QStringLiteral("a<|eot_id|>b"),
         QStringLiteral("a<|eot_id|>b"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The chunkers of all cases append to the same list, so it is emptied first.
        m_chunks.clear();
        StreamChunker chunker = this->chunker(SessionMode::transcribe);
        bool open = true;
        for (const QString &piece : c.pieces)
            open = chunker.add(piece);
        EXPECT_EQ(open, !c.ends);
        EXPECT_EQ(chunker.finish(), c.final);
        EXPECT_EQ(m_chunks.join(QString()), c.handedOut);
    }
}

TEST_F(StreamChunkerTest, OnlyATranslationStopsWhenItRepeatsItself)
{
    const QString block = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");  // 40 characters
    for (SessionMode mode : {SessionMode::translate, SessionMode::transcribe}) {
        const bool translate = mode == SessionMode::translate;
        StreamChunker c = chunker(mode);
        EXPECT_TRUE(c.add(block + block.left(39)));  // 79 characters: too short to test
        // The 80th character completes a second copy of the 40-character block. Only then can two
        // blocks be compared, and only a translation ends there.
        EXPECT_EQ(c.add(block.right(1)), !translate);
        EXPECT_EQ(c.looped(), translate);
        // Stopping on a loop does not trim the text: both copies remain in the result.
        EXPECT_EQ(c.finish(), block + block);
    }
}

TEST(Utf8PieceDecoderTest, HoldsASplitCharacterUntilItsLastByte)
{
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        QString text;
    };
    const QByteArray hao = QStringLiteral("好").toUtf8();
    const QByteArray smile = QStringLiteral("😀").toUtf8();
    // The texts of all pieces are joined, so a case fixes the result and not which piece yields
    // it. The last case takes its expected text from Qt's own conversion of the same broken bytes.
    const Case cases[] = {
        {"three byte tokens", {hao.mid(0, 1), hao.mid(1, 1), hao.mid(2, 1)}, QStringLiteral("好")},
        {"text then a split emoji", {QByteArray("ok ") + smile.left(2), smile.mid(2)}, QStringLiteral("ok 😀")},
        {"a stray continuation byte", {QByteArray("a\x80"), QByteArray("b")}, QStringLiteral("a\uFFFDb")},
        {"an unfinished character at the end",
         {QByteArray("x") + hao.left(2)},
         QString::fromUtf8(QByteArray("x") + hao.left(2))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A decoder keeps the bytes of an unfinished character, so each case needs its own.
        Utf8PieceDecoder decoder;
        QString text;
        for (const QByteArray &piece : c.pieces)
            text += decoder.decode(piece);
        // Without flush() the bytes held for an unfinished last character would not reach the
        // text.
        text += decoder.flush();
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace parlendo
