#pragma once

#include <QLatin1String>
#include <QQuickItem>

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

}  // namespace parlendo::test
