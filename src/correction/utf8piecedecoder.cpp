#include "correction/utf8piecedecoder.h"

namespace parlendo {

namespace {

// Bytes a sequence starting with `lead` needs; 0 for a byte that starts none.
int sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes at the end of `bytes` begin a character that is not complete yet.
qsizetype incompleteTail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(size - back));
        if (isContinuation(byte))
            continue;
        const int needed = sequenceLength(byte);
        return needed > back ? back : 0;
    }
    return 0;
}

}  // namespace

QString Utf8PieceDecoder::decode(const QByteArray &piece)
{
    m_pending += piece;
    const qsizetype keep = incompleteTail(m_pending);
    const QString text = QString::fromUtf8(m_pending.constData(), m_pending.size() - keep);
    m_pending = m_pending.right(keep);
    return text;
}

QString Utf8PieceDecoder::flush()
{
    const QString text = QString::fromUtf8(m_pending);
    m_pending.clear();
    return text;
}

}  // namespace parlendo
