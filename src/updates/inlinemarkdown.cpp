/*
 * Converts inline Markdown to HTML in one pass from left to right. The constructor first builds
 * tables that give, for any position, the next closing marker; the pass then tries to read a span
 * at each position and otherwise emits one plain character. Emphasis and link labels are converted
 * by the same pass over a narrower range, one level deeper. The tables cover the whole text, so a
 * match has to be compared with the end of the current range before it is used.
 */
#include "updates/inlinemarkdown.h"

#include <QUrl>

#include <vector>

namespace parlendo {

namespace {

// Bounds the recursion: at this depth markers are no longer read and come out as plain text.
constexpr int kMaxNesting = 8;

QString escaped(QStringView text) { return text.toString().toHtmlEscaped(); }

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

// Every search for a closing marker is a look-up in a table made once per text, so the
// conversion takes time in proportion to the text's length whatever it holds: notes full of
// openers that never close must not stall the window that shows them.
class InlineConverter {
public:
    explicit InlineConverter(QStringView text)
        : m_text(text),
          m_nextBacktick(nextWhere([text](qsizetype j) { return text[j] == QLatin1Char('`'); })),
          m_nextBracket(nextWhere([text](qsizetype j) { return text[j] == QLatin1Char(']'); })),
          m_nextParen(nextWhere([text](qsizetype j) { return text[j] == QLatin1Char(')'); }))
    {
        for (const QChar marker : {QLatin1Char('*'), QLatin1Char('_')}) {
            for (const qsizetype width : {1, 2}) {
                const auto closes = [text, marker, width](qsizetype j) {
                    return j + width <= text.size() && text[j] == marker && text[j + width - 1] == marker;
                };
                Closers &closers = closersFor(marker, width);
                closers.any = nextWhere(closes);
                // A closer directly after a blank does not close: "a * b" stays as written.
                closers.valid = nextWhere([&](qsizetype j) { return closes(j) && j > 0 && !text[j - 1].isSpace(); });
            }
        }
    }

    QString convert()
    {
        QString out;
        out.reserve(m_text.size());
        convertRange(0, m_text.size(), 0, out);
        return out;
    }

private:
    using Table = std::vector<qsizetype>;  // for each position, the first match at or after it
    // For each position, any finds the next marker of the right width, and valid the next one that
    // may also close a span.
    struct Closers {
        Table any;
        Table valid;
    };

    template <typename Match>
    Table nextWhere(Match match) const
    {
        const qsizetype size = m_text.size();
        // One entry more than there are characters, all starting as size, which means no match; so
        // looking up the position just past the end is allowed. Filled from the back, "a`b`" gives
        // 1, 1, 3, 3, 4 for backticks.
        Table table(size_t(size) + 1, size);
        for (qsizetype j = size - 1; j >= 0; --j)
            table[size_t(j)] = match(j) ? j : table[size_t(j) + 1];
        return table;
    }
    static qsizetype at(const Table &table, qsizetype position) { return table[size_t(position)]; }

    Closers &closersFor(QChar marker, qsizetype width)
    {
        return m_closers[(marker == QLatin1Char('_') ? 2 : 0) + (width == 2 ? 1 : 0)];
    }

    void convertRange(qsizetype from, qsizetype limit, int depth, QString &out)
    {
        qsizetype i = from;
        while (i < limit) {
            if (depth < kMaxNesting && convertSpan(i, from, limit, depth, out))
                continue;
            appendPlain(i, from, out);
            ++i;
        }
    }

    // Converts a span that starts at i and ends before limit, and moves i past it; false when
    // none starts there.
    bool convertSpan(qsizetype &i, qsizetype from, qsizetype limit, int depth, QString &out)
    {
        const QChar c = m_text[i];
        // The character after the backslash is emitted here and so never read as a marker: \*
        // prints a star.
        if (c == QLatin1Char('\\') && i + 1 < limit && m_text[i + 1].isPunct()) {
            out += escaped(m_text.mid(i + 1, 1));
            i += 2;
            return true;
        }
        if (c == QLatin1Char('`'))
            return codeSpan(i, limit, out);
        if (c == QLatin1Char('*') || c == QLatin1Char('_'))
            return emphasis(i, from, limit, depth, out);
        if (c == QLatin1Char('['))
            return link(i, limit, depth, out);
        return false;
    }

    bool codeSpan(qsizetype &i, qsizetype limit, QString &out)
    {
        // Takes the text up to the next backtick as it is, without looking for markers inside. An
        // empty pair or a closer outside the range leaves the backtick plain.
        const qsizetype end = i + 1 < limit ? at(m_nextBacktick, i + 1) : limit;
        if (end <= i + 1 || end >= limit)
            return false;
        out += QStringLiteral("<code>") + escaped(m_text.mid(i + 1, end - i - 1)) + QStringLiteral("</code>");
        i = end + 1;
        return true;
    }

    bool emphasis(qsizetype &i, qsizetype from, qsizetype limit, int depth, QString &out)
    {
        const QChar marker = m_text[i];
        // snake_case words keep their underscores.
        if (marker == QLatin1Char('_') && i > from && m_text[i - 1].isLetterOrNumber())
            return false;
        const bool strong = i + 1 < limit && m_text[i + 1] == marker;
        const qsizetype width = strong ? 2 : 1;
        const qsizetype start = i + width;
        // An opener before a blank stays as written, so "* item" keeps its star.
        if (start >= limit || m_text[start].isSpace())
            return false;
        const Closers &closers = closersFor(marker, width);
        const qsizetype first = at(closers.any, start);
        // A closer right at the start would make an empty span, so "****" is left as text.
        if (first <= start)
            return false;
        // In "**a **b**" the marker at 4 follows a blank, so the closer is the one at 7 and the
        // result is "<b>a **b</b>". Inside that range the marker at 4 finds the same closer, but 7
        // + 2 exceeds the limit of 7, so it stays plain.
        const qsizetype end = at(closers.valid, first);
        if (end + width > limit)
            return false;
        const QString tag = strong ? QStringLiteral("b") : QStringLiteral("i");
        out += QLatin1Char('<') + tag + QLatin1Char('>');
        convertRange(start, end, depth + 1, out);
        out += QStringLiteral("</") + tag + QLatin1Char('>');
        i = end + width;
        return true;
    }

    bool link(qsizetype &i, qsizetype limit, int depth, QString &out)
    {
        // The first ] ends the label, so a label cannot hold a complete link and anchors never
        // nest. With no ] at all the look-up gives the text's size, which the next test refuses.
        const qsizetype labelEnd = at(m_nextBracket, i + 1);
        if (labelEnd + 1 >= limit || m_text[labelEnd + 1] != QLatin1Char('('))
            return false;
        // The first ) ends the address; one that belongs to the address has to be written as %29.
        const qsizetype addressEnd = at(m_nextParen, labelEnd + 2);
        if (addressEnd >= limit)
            return false;
        QString label;
        convertRange(i + 1, labelEnd, depth + 1, label);
        const QUrl url(m_text.mid(labelEnd + 2, addressEnd - labelEnd - 2).trimmed().toString(), QUrl::StrictMode);
        if (isWebAddress(url)) {
            // Encoding and then escaping keeps quotes and ampersands in the address from breaking
            // out of the attribute.
            out += QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped()
                   + QStringLiteral("\">") + label + QStringLiteral("</a>");
        } else {
            out += label;
        }
        i = addressEnd + 1;
        return true;
    }

    void appendPlain(qsizetype i, qsizetype from, QString &out) const
    {
        const QChar c = m_text[i];
        if (c == QLatin1Char('\n')) {
            out += QStringLiteral("<br>");
        } else if (c == QLatin1Char(' ')
                   && (i == from || m_text[i - 1] == QLatin1Char(' ') || m_text[i - 1] == QLatin1Char('\n'))) {
            out += QStringLiteral("&nbsp;");  // rich text would fold a run of blanks into one
        } else if (c == QLatin1Char('\r')) {
            // a CRLF line break counts once
        } else {
            out += escaped(m_text.mid(i, 1));
        }
    }

    // Must stay the first member: members are initialised in the order they are declared, and
    // nextWhere reads this one to build the tables.
    const QStringView m_text;
    const Table m_nextBacktick;
    const Table m_nextBracket;
    const Table m_nextParen;
    Closers m_closers[4];  // *, **, _, __
};

}  // namespace

// The converter holds only a view of the text, which is enough because markdown outlives the
// temporary.
QString inlineMarkdownToHtml(const QString &markdown) { return InlineConverter(markdown).convert(); }

}  // namespace parlendo
