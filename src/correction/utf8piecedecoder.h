#pragma once

#include <QByteArray>
#include <QString>

namespace parlendo {

// Turns token pieces into text. A character whose bytes are split over two or more tokens (a
// CJK character or an emoji made of byte tokens) is held back until its last byte arrives, so it
// never comes out as U+FFFD. Bytes that cannot start or continue a character are replaced as
// QString::fromUtf8 does.
class Utf8PieceDecoder {
public:
    // The text completed by `piece`; empty while a character is still incomplete.
    QString decode(const QByteArray &piece);
    // What is still held back, as text (U+FFFD for an incomplete character), and forgets it.
    QString flush();

private:
    QByteArray m_pending;
};

}  // namespace parlendo
