/*
 * Picks one of two texts, then rewrites it in three in-place passes: wrong terms, runs of one
 * mark, and CJK/ASCII pairs of the same mark. Runs shrink before pairs are looked at, so "。。."
 * first becomes "。." and then "。". The overload with a scene either stops after the choice or
 * hands over to the full sequence. The tables are function-local statics, built on first use and
 * only read afterwards.
 */
#include "correction/textnormalizer.h"

#include "core/graphemes.h"

#include <QList>
#include <QPair>

#include <algorithm>

namespace parlendo {

namespace {

using Pair = QPair<QString, QString>;

// Stored order; applied longest wrong text first so "侧边男的" wins over its prefix "侧边男".
const QList<Pair> &builtInTermFixes()
{
    static const QList<Pair> fixes = [] {
        QList<Pair> stored{
            {QStringLiteral("侧边男的"), QStringLiteral("侧边栏的")},
            {QStringLiteral("侧边男"), QStringLiteral("侧边栏")},
            {QStringLiteral("贴交代码"), QStringLiteral("提交代码")},
            {QStringLiteral("语音书入"), QStringLiteral("语音输入")},
            {QStringLiteral("模型管里"), QStringLiteral("模型管理")},
            {QStringLiteral("历史纪绿"), QStringLiteral("历史记录")},
            {QStringLiteral("剪切板"), QStringLiteral("剪贴板")},
        };
        // Length is counted in graphemes, so four-character entries come before three-character
        // ones; the stable sort keeps the stored order among equals.
        std::stable_sort(stored.begin(), stored.end(),
                         [](const Pair &a, const Pair &b) { return graphemeCount(a.first) > graphemeCount(b.first); });
        return stored;
    }();
    return fixes;
}

// Each mark is collapsed only against itself, so "?!" stays as it is.
const QStringList &repeatedMarks()
{
    static const QStringList marks{
        QStringLiteral("。"), QStringLiteral("，"), QStringLiteral("？"), QStringLiteral("！"),
        QStringLiteral("."),  QStringLiteral(","),  QStringLiteral("?"),  QStringLiteral("!"),
    };
    return marks;
}

// (CJK mark, ASCII mark)
const QList<Pair> &mixedMarkPairs()
{
    static const QList<Pair> pairs{
        {QStringLiteral("。"), QStringLiteral(".")},
        {QStringLiteral("，"), QStringLiteral(",")},
        {QStringLiteral("？"), QStringLiteral("?")},
        {QStringLiteral("！"), QStringLiteral("!")},
    };
    return pairs;
}

QString chooseText(const QString &recognized, const QString &candidate)
{
    // Trimming serves the blank test alone; the candidate keeps its outer whitespace.
    return candidate.trimmed().isEmpty() ? recognized : candidate;
}

}  // namespace

QString normalizeCorrectedText(const QString &recognized, const QString &candidate)
{
    QString text = chooseText(recognized, candidate);
    for (const Pair &fix : builtInTermFixes())
        text.replace(fix.first, fix.second);
    for (const QString &mark : repeatedMarks()) {
        const QString doubled = mark + mark;
        // QString::replace does not rescan what it inserted, so one pass only about halves a run:
        // five marks become three, then two, then one.
        while (text.contains(doubled))
            text.replace(doubled, mark);
    }
    // One pass each: a double that this step creates ("。.。" → "。。") is left as it is.
    for (const Pair &pair : mixedMarkPairs()) {
        text.replace(pair.first + pair.second, pair.first);
        text.replace(pair.second + pair.first, pair.first);
    }
    return text;
}

QString normalizeCorrectedText(const QString &recognized, const QString &candidate, SceneType scene)
{
    if (scene == SceneType::coding)
        return chooseText(recognized, candidate);
    return normalizeCorrectedText(recognized, candidate);
}

}  // namespace parlendo
