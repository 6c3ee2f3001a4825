#include "updates/inlinemarkdown.h"

#include <QUrl>

namespace parlendo {

namespace {

constexpr int kMaxNesting = 8;

QString escaped(QStringView text) { return text.toString().toHtmlEscaped(); }

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

class InlineConverter {
public:
    QString convert(QStringView text, int depth)
    {
        QString out;
        qsizetype i = 0;
        while (i < text.size()) {
            if (depth < kMaxNesting && convertSpan(text, i, depth, out))
                continue;
            appendPlain(text, i, out);
            ++i;
        }
        return out;
    }

private:
    // Converts a span that starts at i and moves i past it; false when none starts there.
    bool convertSpan(QStringView text, qsizetype &i, int depth, QString &out)
    {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1].isPunct()) {
            out += escaped(text.mid(i + 1, 1));
            i += 2;
            return true;
        }
        if (c == QLatin1Char('`'))
            return codeSpan(text, i, out);
        if (c == QLatin1Char('*') || c == QLatin1Char('_'))
            return emphasis(text, i, depth, out);
        if (c == QLatin1Char('['))
            return link(text, i, depth, out);
        return false;
    }

    bool codeSpan(QStringView text, qsizetype &i, QString &out)
    {
        const qsizetype end = text.indexOf(QLatin1Char('`'), i + 1);
        if (end <= i + 1)
            return false;
        out += QStringLiteral("<code>") + escaped(text.mid(i + 1, end - i - 1)) + QStringLiteral("</code>");
        i = end + 1;
        return true;
    }

    bool emphasis(QStringView text, qsizetype &i, int depth, QString &out)
    {
        const QChar marker = text[i];
        // snake_case words keep their underscores.
        if (marker == QLatin1Char('_') && i > 0 && text[i - 1].isLetterOrNumber())
            return false;
        const bool strong = i + 1 < text.size() && text[i + 1] == marker;
        const qsizetype width = strong ? 2 : 1;
        const QString closing(width, marker);
        const qsizetype start = i + width;
        if (start >= text.size() || text[start].isSpace())
            return false;
        qsizetype end = text.indexOf(closing, start);
        while (end > start && text[end - 1].isSpace())
            end = text.indexOf(closing, end + width);
        if (end <= start)
            return false;
        const QString tag = strong ? QStringLiteral("b") : QStringLiteral("i");
        out += QLatin1Char('<') + tag + QLatin1Char('>') + convert(text.mid(start, end - start), depth + 1)
               + QStringLiteral("</") + tag + QLatin1Char('>');
        i = end + width;
        return true;
    }

    bool link(QStringView text, qsizetype &i, int depth, QString &out)
    {
        const qsizetype labelEnd = text.indexOf(QLatin1Char(']'), i + 1);
        if (labelEnd < 0 || labelEnd + 1 >= text.size() || text[labelEnd + 1] != QLatin1Char('('))
            return false;
        const qsizetype addressEnd = text.indexOf(QLatin1Char(')'), labelEnd + 2);
        if (addressEnd < 0)
            return false;
        const QString label = convert(text.mid(i + 1, labelEnd - i - 1), depth + 1);
        const QUrl url(text.mid(labelEnd + 2, addressEnd - labelEnd - 2).trimmed().toString(), QUrl::StrictMode);
        if (isWebAddress(url)) {
            out += QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped()
                   + QStringLiteral("\">") + label + QStringLiteral("</a>");
        } else {
            out += label;
        }
        i = addressEnd + 1;
        return true;
    }

    static void appendPlain(QStringView text, qsizetype i, QString &out)
    {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            out += QStringLiteral("<br>");
        } else if (c == QLatin1Char(' ')
                   && (i == 0 || text[i - 1] == QLatin1Char(' ') || text[i - 1] == QLatin1Char('\n'))) {
            out += QStringLiteral("&nbsp;");  // rich text would fold a run of blanks into one
        } else if (c == QLatin1Char('\r')) {
            // a CRLF line break counts once
        } else {
            out += escaped(text.mid(i, 1));
        }
    }
};

}  // namespace

QString inlineMarkdownToHtml(const QString &markdown) { return InlineConverter().convert(markdown, 0); }

}  // namespace parlendo
