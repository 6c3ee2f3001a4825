#pragma once

#include "core/graphemes.h"
#include "core/log.h"

#include <QString>

namespace parlendo {

// Text helpers of the session's diagnostic lines. Lengths and cuts count user-perceived
// characters, so a cut never splits an emoji or a combined letter.

// The shortest decimal that reads back to the same value, always with a fraction ("2.0", "0.25").
QString decimalText(double value);

// A trimmed, one-line preview: "empty", or "len=… preview=…" with the first 72 characters,
// newlines written as \n, and a warning when the text is two identical halves.
QString logPreview(const QString &text);

}  // namespace parlendo
