/*
 * Converts between code-point offsets and UTF-16 indexes; an unpaired surrogate counts as one
 * character in both directions.
 */
#include "platform/accessibility/characteroffsets.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace parlendo {

std::optional<qsizetype> utf16IndexOfCharacter(const QString &text, int position)
{
    if (position < 0)
        return std::nullopt;
    qsizetype index = 0;
    // With one surrogate pair between two letters, position 2 moves index through 0, 1, 3 and
    // returns 3.
    for (int character = 0; character < position; ++character) {
        if (index >= text.size())
            return std::nullopt;
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size()
                          && text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return index;
}

std::optional<int> characterCountBefore(const QString &text, qsizetype index)
{
    if (index < 0 || index > text.size())
        return std::nullopt;
    return int(QStringView(text).left(index).toUcs4().size());
}

std::optional<QString> characterSlice(const QString &text, int position, int length)
{
    const std::optional<qsizetype> start = utf16IndexOfCharacter(text, position);
    if (!start)
        return std::nullopt;
    const QString rest = text.mid(*start);
    // Counted from the slice's start; nothing here means length overruns the text, so all of rest
    // is returned, while a negative length gives an empty string.
    const std::optional<qsizetype> end = utf16IndexOfCharacter(rest, std::max(0, length));
    return end ? rest.left(*end) : rest;
}

}  // namespace parlendo
