/*
 * Checks that the reader rebuilds sway IPC frames from a byte stream and rejects bytes that are
 * not such a stream. Bytes go in through append, and next is called until it has no whole frame
 * left.
 */
#include "platform/swayipc/swayipc.h"

#include <QList>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Stops alike on an error and on an incomplete frame, so an error shows up in the caller only as
// missing frames.
QList<SwayIpcFrame> framesOf(SwayIpcReader &reader)
{
    QList<SwayIpcFrame> frames;
    for (;;) {
        const Result<std::optional<SwayIpcFrame>> frame = reader.next();
        if (!frame || !*frame)
            return frames;
        frames.append(**frame);
    }
}

// A socket hands over what it has: half a header, several frames at once, a frame's last byte.
TEST(SwayIpcReader, CutsWholeFramesWhateverPiecesTheBytesComeIn)
{
    const QByteArray stream = SwayIpc::message(SwayIpc::Subscribe, R"({"success": true})")
                              + SwayIpc::message(SwayIpc::BindingEvent, R"({"change": "run"})")
                              + SwayIpc::message(SwayIpc::RunCommand, {});
    // The stream is 76 bytes: two frames of 14 header and 17 payload bytes, then a bare header.
    // Pieces of 7 split each header, and pieces of 15 leave a single byte for the end.
    for (const qsizetype pieceSize : {qsizetype(1), qsizetype(7), qsizetype(15), stream.size()}) {
        SCOPED_TRACE(pieceSize);
        SwayIpcReader reader;
        QList<SwayIpcFrame> frames;
        for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
            reader.append(stream.mid(at, pieceSize));
            frames += framesOf(reader);
        }
        ASSERT_EQ(frames.size(), 3);
        EXPECT_EQ(frames[0].type, SwayIpc::Subscribe);
        EXPECT_EQ(frames[0].payload, QByteArray(R"({"success": true})"));
        EXPECT_EQ(frames[1].type, SwayIpc::BindingEvent);
        EXPECT_EQ(frames[1].payload, QByteArray(R"({"change": "run"})"));
        EXPECT_EQ(frames[2].type, SwayIpc::RunCommand);
        EXPECT_TRUE(frames[2].payload.isEmpty());
    }
}

TEST(SwayIpcReader, AStreamOfSomethingElseIsAnError)
{
    QByteArray absurdLength = SwayIpc::message(SwayIpc::GetTree, {});
    // The length field takes bytes 6 to 9. In little-endian order they now read 0x7f0000ff, about
    // two billion, which the reader must refuse rather than wait for.
    absurdLength[6] = char(0xff);
    absurdLength[9] = char(0x7f);
    for (const QByteArray &bytes : {QByteArray("HTTP/1.1 200 OK\r\n\r\n"), absurdLength}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        SwayIpcReader reader;
        reader.append(bytes);
        const Result<std::optional<SwayIpcFrame>> frame = reader.next();
        ASSERT_FALSE(frame.ok());
        EXPECT_EQ(frame.error().code, QStringLiteral("sway.no-answer"));
    }
}

}  // namespace
}  // namespace parlendo
