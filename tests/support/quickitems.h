#pragma once

#include <QLatin1String>
#include <QQuickItem>
#include <QStringList>

namespace parlendo::test {

// The item of that object name at or below `root`, walking the visual tree: a Repeater's delegates
// are not the QObject children of anything.
inline QQuickItem *findQuickItem(QQuickItem *root, QLatin1String objectName)
{
    if (!root || root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findQuickItem(child, objectName))
            return found;
    }
    return nullptr;
}

// How an item is named in a failure: object name, else type, and its text if it has one.
inline QString describeQuickItem(const QQuickItem *item)
{
    QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                 : item->objectName();
    const QVariant text = item->property("text");
    if (text.isValid())
        name += QStringLiteral(" \"%1\"").arg(text.toString());
    return name;
}

// The visible items at or below `root` that reach outside `frame`, and the texts drawn wider than
// their own box, compared in scene coordinates with half a pixel of slack: what a user would see
// run out of a card or under its neighbour. `Reach::sideways` looks at the left and right edges
// only, for a frame that scrolls its content up and down.
enum class Reach { anyEdge, sideways };
inline QStringList itemsOutside(const QQuickItem *frame, QQuickItem *root, Reach reach = Reach::anyEdge)
{
    QStringList found;
    const QRectF bounds = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).adjusted(-0.5, -0.5, 0.5, 0.5);
    const auto visit = [&](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const bool inside = reach == Reach::sideways
                                ? box.left() >= bounds.left() && box.right() <= bounds.right()
                                : bounds.contains(box);
        if (!box.isEmpty() && !inside)
            found << describeQuickItem(item);
        const QVariant contentWidth = item->property("contentWidth");
        if (item->inherits("QQuickText") && contentWidth.toReal() > item->width() + 0.5)
            found << describeQuickItem(item) + QStringLiteral(" (wider than its box)");
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    return found;
}

// The visible texts at or below `root` that are cut short (elided or missing lines).
inline QStringList truncatedTexts(QQuickItem *root)
{
    QStringList found;
    const auto visit = [&](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickText") && item->property("truncated").toBool())
            found << describeQuickItem(item);
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    return found;
}

}  // namespace parlendo::test
