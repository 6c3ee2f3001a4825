/*
 * Works out the composer's texts after a merge as a function of the old ones, changing no state.
 * Two checks keep a final text from being added twice: against the last merged text and against
 * the end of the composer. Normalised forms serve only these comparisons; the result keeps the
 * original characters.
 */
#include "voiceinput/composermerge.h"

#include "core/graphemes.h"

namespace parlendo {

namespace {

// Marks after which a new sentence follows without a blank: full-width and ASCII.
bool isJoiningMark(const QString &character)
{
    static const QString marks = QStringLiteral(u"。！？；，,.!?;:");
    return character.size() == 1 && marks.contains(character.front());
}

bool startsWithWhiteSpace(const QString &character)
{
    // QChar::isSpace covers the separators, tab to carriage return, U+0085 and U+2028/U+2029.
    return !character.isEmpty() && QChar::isSpace(character.toUcs4().constFirst());
}

QString canonical(const QString &text) { return text.normalized(QString::NormalizationForm_C); }

}  // namespace

QString mergeSeparator(const QString &composed)
{
    if (composed.isEmpty())
        return {};
    // Whole clusters are split off so that a combining accent or half a surrogate pair is not
    // taken for the last character.
    const QStringList characters = graphemeClusters(composed);
    const QString last = characters.isEmpty() ? QString() : characters.constLast();
    if (startsWithWhiteSpace(last) || isJoiningMark(last))
        return {};
    return QStringLiteral(" ");
}

ComposerTexts mergeFinalText(const ComposerTexts &before, const QString &finalText)
{
    const QString trimmed = finalText.trimmed();
    if (trimmed.isEmpty() || canonical(trimmed) == canonical(before.lastMerged))
        return before;
    ComposerTexts after{before.composed, trimmed};
    // "Hi there" with the final text "there" stays as it is, yet "there" becomes the last merged
    // text.
    if (canonical(before.composed).endsWith(canonical(trimmed)))
        return after;
    // "Hello" and "world" give "Hello world"; "Hello." and "World" give "Hello.World".
    after.composed = before.composed + mergeSeparator(before.composed) + trimmed;
    return after;
}

}  // namespace parlendo
