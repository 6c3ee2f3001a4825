/*
 * Turns a RIFF/WAVE file held in memory into one float array per channel. readWavFile() walks the
 * chunks in file order, keeps what parseFormat() makes of the fmt chunk and hands the first data
 * chunk to decode(). The format must therefore come before the data, and chunks with other names
 * are skipped. Failures are returned as errors built by wavError().
 */
#include "platform/audio/fake/wavfile.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace parlendo {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

struct WavFormat {
    quint16 encoding = 0;
    int channels = 0;
    quint32 rate = 0;
    int bitsPerSample = 0;
};

Error wavError(const QString &path, const QString &what)
{
    return Error::make(QStringLiteral("wav.unreadable"), path + QStringLiteral(": ") + what,
                       QStringLiteral("无法读取音频文件：") + path);
}

quint16 u16(const char *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char *p) { return qFromLittleEndian<quint32>(p); }

Result<WavFormat> parseFormat(const QByteArray &chunk, const QString &path)
{
    // The fields read below fill bytes 0 to 15, the last being the bit depth at offset 14.
    if (chunk.size() < 16)
        return wavError(path, QStringLiteral("fmt chunk too short"));
    const char *p = chunk.constData();
    WavFormat format{u16(p), u16(p + 2), u32(p + 4), u16(p + 14)};
    // The extensible header carries the real encoding in the first two bytes of its sub-format.
    if (format.encoding == kFormatExtensible) {
        if (chunk.size() < 26)
            return wavError(path, QStringLiteral("extensible fmt chunk too short"));
        format.encoding = u16(p + 24);
    }
    const bool pcm16 = format.encoding == kFormatPcm && format.bitsPerSample == 16;
    const bool float32 = format.encoding == kFormatFloat && format.bitsPerSample == 32;
    if (!pcm16 && !float32)
        return wavError(
            path,
            QStringLiteral("encoding %1 with %2 bits is not supported").arg(format.encoding).arg(format.bitsPerSample));
    if (format.channels < 1 || format.rate == 0)
        return wavError(path, QStringLiteral("no channels or no rate"));
    return format;
}

WavAudio decode(const WavFormat &format, const char *data, qint64 bytes)
{
    const int sampleBytes = format.bitsPerSample / 8;
    // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
    // frame, give 2 frames.
    const qint64 frames = bytes / (sampleBytes * format.channels);
    WavAudio audio;
    audio.sampleRate = format.rate;
    audio.channels.assign(size_t(format.channels), std::vector<float>(size_t(frames)));
    for (qint64 frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < format.channels; ++channel) {
            // Samples are interleaved by channel: in 16-bit stereo, frame 3 of channel 1 is sample
            // 3 * 2 + 1 = 7, at byte 14.
            const char *at = data + (frame * format.channels + channel) * sampleBytes;
            float value;
            if (format.encoding == kFormatPcm) {
                // Reading the bits as signed and dividing maps -32768 to -1 and 16384 to 0.5; the
                // top value 32767 stays just below 1.
                value = float(qint16(u16(at))) / 32768.0f;
            } else {
                const quint32 bits = u32(at);
                // Copies the bit pattern, since a cast would convert the integer's value; u32()
                // has already put the bytes in host order.
                std::memcpy(&value, &bits, sizeof value);
            }
            audio.channels[size_t(channel)][size_t(frame)] = value;
        }
    }
    return audio;
}

}  // namespace

Result<WavAudio> readWavFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wavError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wavError(path, QStringLiteral("not a RIFF/WAVE file"));

    std::optional<WavFormat> format;
    qint64 at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        // Held in 64 bits so that adding a size near 4 GiB to an offset cannot overflow.
        const qint64 size = u32(bytes.constData() + at + 4);
        const qint64 body = at + 8;
        // Writers that stream cannot fill in the data size; the rest of the file is the data then.
        const qint64 available = std::min(size, bytes.size() - body);
        if (id == "fmt ") {
            Result<WavFormat> parsed = parseFormat(bytes.mid(body, available), path);
            if (!parsed)
                return parsed.error();
            format = parsed.value();
        } else if (id == "data") {
            if (!format)
                return wavError(path, QStringLiteral("data before fmt"));
            return decode(*format, bytes.constData() + body, available);
        }
        // Chunks are padded to an even length: one at 12 with 5 bytes has its body at 20, and the
        // next starts at 26. A declared size past the end of the file ends the loop.
        at = body + size + (size & 1);
    }
    return wavError(path, format ? QStringLiteral("no data chunk") : QStringLiteral("no fmt chunk"));
}

}  // namespace parlendo
