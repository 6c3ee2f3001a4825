/*
 * Sends one request to sway's socket and blocks until its answer is complete. askSway() writes the
 * framed message, then alternates between asking the reader for a frame and feeding it more bytes.
 * Failures come back as "sway.no-answer" errors.
 */
#include "platform/swayipc/swayipc.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#include <cstring>

namespace parlendo {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = sizeof(kMagic) - 1;
// 6 bytes of magic and two 4-byte numbers: 14.
constexpr qsizetype kHeaderSize = kMagicSize + 2 * sizeof(quint32);
// A tree of a few hundred windows is well below this; more means we are not talking to sway.
constexpr quint32 kMaxPayloadSize = 64 << 20;

Error noAnswer(const QString &detail) { return Error::make(QStringLiteral("sway.no-answer"), detail); }

}  // namespace

QByteArray SwayIpc::message(quint32 type, const QByteArray &payload)
{
    QByteArray bytes(kMagic, kMagicSize);
    // Payload length without the header, then type, both in the machine's own byte order as the
    // protocol wants.
    const quint32 header[] = {quint32(payload.size()), type};
    bytes.append(reinterpret_cast<const char *>(header), sizeof(header));
    return bytes + payload;
}

Result<std::optional<SwayIpcFrame>> SwayIpcReader::next()
{
    // An empty optional is no error: it asks for more bytes.
    if (m_buffer.size() < kHeaderSize)
        return std::optional<SwayIpcFrame>();
    if (!m_buffer.startsWith(kMagic))
        return noAnswer(QStringLiteral("not an i3-ipc answer"));
    quint32 header[2];
    // Copied because offset 6 is not aligned for a quint32.
    std::memcpy(header, m_buffer.constData() + kMagicSize, sizeof(header));
    // Checked before waiting for the payload, so a nonsense length cannot make the buffer grow.
    if (header[0] > kMaxPayloadSize)
        return noAnswer(QStringLiteral("an answer of type %1 claims %2 bytes").arg(header[1]).arg(header[0]));
    // A header claiming 100 bytes waits until 114 are buffered.
    if (m_buffer.size() < kHeaderSize + qsizetype(header[0]))
        return std::optional<SwayIpcFrame>();
    SwayIpcFrame frame{header[1], m_buffer.mid(kHeaderSize, header[0])};
    // Bytes after this frame stay for the next call.
    m_buffer.remove(0, kHeaderSize + header[0]);
    return std::optional<SwayIpcFrame>(std::move(frame));
}

Result<QByteArray> askSway(const QString &socketPath, quint32 type, const QByteArray &payload, int timeoutMs)
{
    if (socketPath.isEmpty())
        return noAnswer(QStringLiteral("no sway socket"));
    // One deadline for all waits: of 1000 ms, 300 spent connecting leave 700 for reading.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return noAnswer(socket.errorString());
    socket.write(SwayIpc::message(type, payload));
    SwayIpcReader reader;
    for (;;) {
        Result<std::optional<SwayIpcFrame>> frame = reader.next();
        if (!frame)
            return frame.error();
        if (*frame) {
            if ((*frame)->type != type)
                return noAnswer(QStringLiteral("unexpected answer of type %1").arg((*frame)->type));
            return (*frame)->payload;
        }
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return noAnswer(socket.errorString());
        reader.append(socket.readAll());
    }
}

}  // namespace parlendo
