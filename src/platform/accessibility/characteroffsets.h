#pragma once

#include <QString>

#include <optional>

namespace parlendo {

// Where the character (Unicode code point, as accessibility offsets count) at `position` starts
// in `text`, in UTF-16 units; the text's length in characters gives text.size(). Nothing when
// `position` is negative or past the end.
std::optional<qsizetype> utf16IndexOfCharacter(const QString &text, int position);
// How many characters the first `index` UTF-16 units of `text` hold (a pair cut in half counts
// once); nothing when `index` is negative or past the end.
std::optional<int> characterCountBefore(const QString &text, qsizetype index);
// `length` characters of `text` from the character at `position`, fewer where it ends sooner;
// nothing when `position` is negative or past the end.
std::optional<QString> characterSlice(const QString &text, int position, int length);

}  // namespace parlendo
