#pragma once

#include <QString>

namespace parlendo {

// True when a streamed generation has started to repeat itself: the text holds at least 80
// characters (grapheme clusters) and its last 40 equal the 40 just before them.
bool detectRepetitionLoop(const QString &text);

}  // namespace parlendo
