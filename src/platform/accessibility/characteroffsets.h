#pragma once

#include <QString>

#include <optional>

namespace parlendo {

// Where the character (Unicode code point, as accessibility offsets count) at `position` starts
// in `text`, in UTF-16 units; the text's length in characters gives text.size(). Nothing when
// `position` is negative or past the end.
std::optional<qsizetype> utf16IndexOfCharacter(const QString &text, int position);

}  // namespace parlendo
