#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// Text comparisons of the insertion: canonically equivalent texts are equal, and prefixes and
// suffixes match on whole user-perceived characters only (an accent or an emoji modifier is
// never split off).
bool sameText(const QString &a, const QString &b);
bool startsWithText(const QString &text, const QString &prefix);
bool endsWithText(const QString &text, const QString &suffix);

// The value the focused element should get so that it shows the final text once, keeping the
// text that was there before the session. `existing` is the element's text (nothing when it
// cannot be read), `base` what the captured field held at session start, `interim` the interim
// text last shown, `ownWrites` every value this session wrote into a field. Text already in the
// field counts as an earlier insertion only when this session wrote it: a user's own text that
// happens to match is never taken for ours. Nothing means no value places the final text safely.
std::optional<QString> resolveAXFocusFinalValue(const std::optional<QString> &existing, const QString &base,
                                                const QString &interim, const QString &finalText,
                                                const QStringList &ownWrites);

// Whether writing `resolved` over `existing` removes only text this session inserted (a part of
// one of `ownTexts`). Text the user typed while dictating is never replaced.
bool removesOnlyOwnText(const QString &existing, const QString &resolved, const QStringList &ownTexts);

}  // namespace parlendo
