#pragma once

// The app's drop-down menus (Quick Controls combo boxes) driven as a keyboard user drives them,
// for the page tests: keys go to the focused picker, the open menu's rows are the popup's list.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo::test {

// The visible drop-down menus at or below `root`, in the order the page lays them out.
inline QList<QQuickItem *> menuPickers(QQuickItem *root)
{
    QList<QQuickItem *> found;
    const auto visit = [&](const auto &self, QQuickItem *item) -> void {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickComboBox"))
            found << item;
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, root);
    return found;
}

inline void pressKey(QQuickItem *item, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(item, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(item, &up);
}

inline QObject *menuOf(QQuickItem *picker) { return picker->property("popup").value<QObject *>(); }

// Opens the picker's menu with Space, as the keyboard does, and waits until its rows are made.
inline bool openMenu(QQuickItem *picker)
{
    picker->forceActiveFocus(Qt::TabFocusReason);
    pressKey(picker, Qt::Key_Space);
    QObject *menu = menuOf(picker);
    return menu && QTest::qWaitFor([&] {
               auto *list = menu->property("contentItem").value<QQuickItem *>();
               auto *rows = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
               return menu->property("opened").toBool() && rows && !rows->childItems().isEmpty();
           });
}

// Each visible drop-down at or below `page` (in a shown window) as a keyboard user meets it: Space
// opens it, the arrow keys move its highlight (down, up, down), Return chooses the highlighted
// option and closes it, and the choice is what it then shows.
inline void chooseInEveryMenu(QQuickItem *page)
{
    const QList<QQuickItem *> pickers = menuPickers(page);
    ASSERT_FALSE(pickers.isEmpty());
    for (QQuickItem *picker : pickers) {
        SCOPED_TRACE(picker->objectName().toStdString());
        ASSERT_TRUE(openMenu(picker));
        const int highlighted = picker->property("highlightedIndex").toInt();
        pressKey(picker, Qt::Key_Down);
        pressKey(picker, Qt::Key_Up);
        pressKey(picker, Qt::Key_Down);
        const int chosen = picker->property("highlightedIndex").toInt();
        if (picker->property("count").toInt() > highlighted + 1)
            EXPECT_GT(chosen, highlighted);
        pressKey(picker, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menuOf(picker)->property("visible").toBool(); }));
        EXPECT_EQ(picker->property("currentIndex").toInt(), chosen);
    }
}

}  // namespace parlendo::test
