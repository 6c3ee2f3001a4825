#include "platform/accessibility/characteroffsets.h"

namespace parlendo {

std::optional<qsizetype> utf16IndexOfCharacter(const QString &text, int position)
{
    if (position < 0)
        return std::nullopt;
    qsizetype index = 0;
    for (int character = 0; character < position; ++character) {
        if (index >= text.size())
            return std::nullopt;
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size()
                          && text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return index;
}

}  // namespace parlendo
