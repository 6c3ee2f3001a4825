#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlendo {

// sway's IPC speaks i3's framing: the magic "i3-ipc", the payload's length and the message type
// (both 32 bits in the machine's own byte order), then the payload, JSON in both directions.
namespace SwayIpc {
inline constexpr quint32 RunCommand = 0;
inline constexpr quint32 Subscribe = 2;
inline constexpr quint32 GetTree = 4;
inline constexpr quint32 GetVersion = 7;
// Events carry the high bit on their type.
inline constexpr quint32 WorkspaceEvent = 0x80000000;
inline constexpr quint32 BindingEvent = 0x80000005;

QByteArray message(quint32 type, const QByteArray &payload);
}  // namespace SwayIpc

struct SwayIpcFrame {
    quint32 type = 0;
    QByteArray payload;
};

// Cuts whole frames out of the bytes a socket delivered in pieces.
class SwayIpcReader {
public:
    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // The next whole frame, or nothing until more bytes arrive. Fails with sway.no-answer when the
    // stream is no i3-ipc stream (bad magic, an absurd length); the reader is of no use after that.
    Result<std::optional<SwayIpcFrame>> next();

private:
    QByteArray m_buffer;
};

// Sends one message on a connection of its own and waits at most `timeoutMs` for the answer of
// the same type; blocks the calling thread meanwhile. Fails with sway.no-answer (no socket path,
// nobody listening, no answer in time, not an i3-ipc answer).
Result<QByteArray> askSway(const QString &socketPath, quint32 type, const QByteArray &payload, int timeoutMs);

}  // namespace parlendo
