#include "core/graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace parlendo {

namespace {

// Calls `visit(start, end)` for each cluster in order until it answers false.
template <typename Visit>
void forEachCluster(const QString &text, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)  // defensive: never loop on a finder that stops advancing
            end = text.size();
        if (!visit(start, end))
            return;
        start = end;
    }
}

// Characters that are a cluster of their own whatever stands beside them, but for CR before LF: all
// below U+0300 (where the combining marks begin), the CJK symbols but their tone marks, the CJK
// ideographs and the fullwidth forms. A text of nothing else needs no boundary search.
bool standsAlone(char16_t c)
{
    return c < 0x300 || (c >= 0x3000 && c <= 0x3029) || (c >= 0x3030 && c <= 0x303f) || (c >= 0x4e00 && c <= 0x9fff)
           || (c >= 0xff01 && c <= 0xff60);
}

}  // namespace

QStringList graphemeClusters(const QString &text)
{
    QStringList clusters;
    forEachCluster(text, [&](qsizetype start, qsizetype end) {
        clusters.append(text.mid(start, end - start));
        return true;
    });
    return clusters;
}

qsizetype graphemeCount(const QString &text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return standsAlone(c.unicode()); }))
        return text.size() - text.count(QLatin1String("\r\n"));
    qsizetype count = 0;
    forEachCluster(text, [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    qsizetype taken = 0;
    qsizetype cut = 0;
    forEachCluster(text, [&](qsizetype, qsizetype end) {
        if (taken == count)
            return false;
        ++taken;
        cut = end;
        return true;
    });
    return text.left(cut);
}

}  // namespace parlendo
