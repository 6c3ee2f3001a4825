/*
 * Formats doubles through std::to_chars, which ignores the locale, and text through the grapheme
 * helpers, for use in log lines.
 */
#include "session/context/sessiondiagnostics.h"

#include <charconv>

namespace parlendo {

QString decimalText(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // to_chars writes 2.0 as "2", which becomes "2.0"; "1e+30", "nan" and "inf" contain an 'e' or
    // an 'n' and stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString logPreview(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("empty");
    const qsizetype length = graphemeCount(trimmed);
    QString preview = graphemePrefix(trimmed, 72);
    preview.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QString line = QStringLiteral("len=%1 preview=%2").arg(length).arg(preview);
    // Text under four characters is exempt, so a plain doubled word of two is not flagged. For
    // "abab" the length is 4, the first half "ab", and the rest equals it.
    if (length % 2 == 0 && length >= 4) {
        const QString firstHalf = graphemePrefix(trimmed, length / 2);
        if (trimmed.mid(firstHalf.size()) == firstHalf)
            line += QStringLiteral(" | ⚠️整段为两半完全相同(可能 ASR/纠错已重复)");
    }
    return line;
}

}  // namespace parlendo
