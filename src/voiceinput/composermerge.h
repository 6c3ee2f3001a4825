#pragma once

#include <QString>

namespace parlendo {

// The composer's text and the last final text merged into it, before or after a merge.
struct ComposerTexts {
    QString composed;
    QString lastMerged;

    friend bool operator==(const ComposerTexts &, const ComposerTexts &) = default;
};

// Appends a session's final text to the composer. The final text is trimmed; nothing changes for
// an empty one or one equal to the last merged text; otherwise it becomes the last merged text and
// is appended unless the composer already ends with it. Both comparisons treat canonically
// equivalent forms (composed and decomposed accents) as equal. The separator is one blank, or none
// when the composer is empty or its last character is white space or a sentence mark.
ComposerTexts mergeFinalText(const ComposerTexts &before, const QString &finalText);

// What goes between the composer's text and an appended text: "" or " ".
QString mergeSeparator(const QString &composed);

}  // namespace parlendo
