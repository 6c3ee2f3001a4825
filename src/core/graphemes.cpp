#include "core/graphemes.h"

#include <QTextBoundaryFinder>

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
