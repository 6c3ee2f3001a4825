/*
 * Compares the last 40 grapheme clusters with the 40 before them, position by position.
 */
#include "correction/repetitionloop.h"

#include "core/graphemes.h"

namespace parlendo {

bool detectRepetitionLoop(const QString &text)
{
    constexpr qsizetype kBlock = 40;
    const QStringList chars = graphemeClusters(text);
    if (chars.size() < 2 * kBlock)
        return false;
    // At exactly 80 clusters tail is 40, so the first comparison is position 40 against position
    // 0.
    const qsizetype tail = chars.size() - kBlock;
    for (qsizetype i = 0; i < kBlock; ++i) {
        if (chars.at(tail + i) != chars.at(tail - kBlock + i))
            return false;
    }
    return true;
}

}  // namespace parlendo
