/*
 * Works out what a focused field should hold once the final text is in, and whether writing that
 * would delete words that are not the session's. The functions keep no state: the caller passes in
 * the values and texts it wrote. The inserter first asks for a value, then checks it with
 * removesOnlyOwnText() before writing. The rules are tried in order and the first match decides.
 */
#include "session/insertion/focusreconciliation.h"

#include "core/graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace parlendo {

namespace {

QString canonical(const QString &text) { return text.normalized(QString::NormalizationForm_C); }

bool isCharacterBoundary(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

bool wroteValue(const QStringList &ownWrites, const QString &value)
{
    return std::any_of(ownWrites.cbegin(), ownWrites.cend(), [&](const QString &w) { return sameText(w, value); });
}

}  // namespace

bool sameText(const QString &a, const QString &b) { return canonical(a) == canonical(b); }

bool startsWithText(const QString &text, const QString &prefix)
{
    const QString t = canonical(text);
    const QString p = canonical(prefix);
    return t.startsWith(p) && isCharacterBoundary(t, p.size());
}

bool endsWithText(const QString &text, const QString &suffix)
{
    const QString t = canonical(text);
    const QString s = canonical(suffix);
    return t.endsWith(s) && isCharacterBoundary(t, t.size() - s.size());
}

std::optional<QString> resolveAXFocusFinalValue(const std::optional<QString> &existing, const QString &base,
                                                const QString &interim, const QString &finalText,
                                                const QStringList &ownWrites)
{
    const QString f = canonical(finalText.trimmed());
    if (f.isEmpty())
        return std::nullopt;
    if (!existing)
        return f;
    const QString e = canonical(*existing);
    const QString b = canonical(base);
    const QString i = canonical(interim);
    const bool ours = wroteValue(ownWrites, e);

    if (e == f && ours)
        return f;
    // The final text stands there twice: "okok" shrinks to "ok", provided this session wrote
    // either form.
    if (e == f + f && (ours || wroteValue(ownWrites, f)))
        return f;
    if (e.isEmpty())
        return f;
    // Everything behind the base is replaced: base "A ", field "A hel" and final "hello" give "A
    // hello".
    if (!b.isEmpty() && startsWithText(e, b))
        return b + f;
    if (!i.isEmpty()) {
        if (e == i || e == i + i)
            return f;
        // Without a matching base, only the trailing interim text is exchanged: "Dear hel" with
        // interim "hel" becomes "Dear hello".
        if (endsWithText(e, i))
            return e.left(e.size() - i.size()) + f;
    }
    if (ours && endsWithText(e, f))
        return e;
    return std::nullopt;
}

bool removesOnlyOwnText(const QString &existing, const QString &resolved, const QStringList &ownTexts)
{
    const QString e = canonical(existing);
    const QString r = canonical(resolved);
    qsizetype prefix = 0;
    while (prefix < e.size() && prefix < r.size() && e.at(prefix) == r.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix stops where the prefix ended, so no character counts twice: from "aa" to "a" the
    // prefix is 1, the suffix 0, and one "a" counts as removed.
    while (suffix < e.size() - prefix && suffix < r.size() - prefix
           && e.at(e.size() - 1 - suffix) == r.at(r.size() - 1 - suffix))
        ++suffix;
    const QString removed = e.mid(prefix, e.size() - prefix - suffix);
    return removed.isEmpty() || std::any_of(ownTexts.cbegin(), ownTexts.cend(), [&](const QString &inserted) {
               return canonical(inserted).contains(removed);
           });
}

}  // namespace parlendo
