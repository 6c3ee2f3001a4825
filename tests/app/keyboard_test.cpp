// The app's windows from the keyboard (offscreen): Tab reaches every sidebar row and Return or
// Space chooses its page; Return presses a focused button as Space does; a control Tab moves to is
// scrolled into view first, a disabled one is passed over, and the focused one shows its ring.
#include "app/keyboarduse.h"
#include "sidebarrig.h"

#include <QQuickWindow>
#include <QTest>

namespace parlendo {
namespace {

// Sends key events to a real QQuickWindow that holds either the sidebar or a small QML scene, then
// checks which item has the focus and what the key set off. A test builds its content, hands it to
// show(), and steps through it with tab(), which presses Tab and answers the item now focused.
// showsWhole() then tells whether scrolling brought that item into view. The window has to be
// active before the first key, since Qt Quick gives items active focus only in a window that has
// it.
class KeyboardTest : public test::SidebarRig {
protected:
    // The content gets the window as its visual parent only; the caller still owns it. A failed
    // assertion returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void show(QQuickItem *content, QSize size)
    {
        window.resize(size);
        content->setParentItem(window.contentItem());
        content->setSize(size);
        window.show();
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Whether `item` shows whole inside `frame`'s box, in the window.
    static bool showsWhole(const QQuickItem *item, const QQuickItem *frame)
    {
        // Both boxes are taken in scene coordinates, so the scroll offset counts: in a frame 240
        // high, a row from 210 to 250 is not whole.
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).contains(box);
    }
    QQuickItem *tab()
    {
        QTest::keyClick(&window, Qt::Key_Tab);
        return window.activeFocusItem();
    }

    // Declared before the window, so it is there before the first key and outlives the window.
    KeyboardUse keyboard;
    QQuickWindow window;
};

// Walks the visual children depth first and answers the first match; inherits() also accepts types
// derived from Flickable, such as a list view.
QQuickItem *flickableIn(QQuickItem *item)
{
    if (item->inherits("QQuickFlickable"))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = flickableIn(child))
            return found;
    }
    return nullptr;
}

TEST_F(KeyboardTest, TabReachesEverySidebarRowInViewAndReturnOrSpaceChoosesItsPage)
{
    ASSERT_NO_FATAL_FAILURE(createSidebar());
    ASSERT_NO_FATAL_FAILURE(show(sidebar.get(), {220, 240}));
    QQuickItem *list = flickableIn(sidebar.get());
    ASSERT_TRUE(list);

    QStringList reached;
    // Ends when nothing has the focus, when Tab leaves the rows for an item without an itemId, or
    // when a row comes round again.
    for (QQuickItem *focused = tab(); focused && focused->property("itemId").isValid(); focused = tab()) {
        const QString id = focused->property("itemId").toString();
        if (reached.contains(id))
            break;
        reached << id;
        // Checked at each stop, because scrolling to a later row may push this one out again.
        EXPECT_TRUE(showsWhole(focused, list)) << id.toStdString();
    }
    QStringList rows;
    for (const QVariant &section : sidebarModel.sections())
        rows << section.toMap().value(QStringLiteral("items")).toStringList();
    // Compares order as well as content, so a skipped row and a row out of turn both fail.
    EXPECT_EQ(reached, rows);
    ASSERT_GE(reached.size(), 2);

    const auto tabTo = [&](const QString &id) {
        // One press more than there are rows, so a row that can't be reached fails the test
        // instead of looping for ever.
        for (int step = 0; step <= reached.size(); ++step) {
            if (tab()->property("itemId").toString() == id)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(tabTo(reached[1]));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(model.selectedItemId(), reached[1]);
    ASSERT_TRUE(tabTo(reached.last()));
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(model.selectedItemId(), reached.last());
}

TEST_F(KeyboardTest, ReturnPressesTheFocusedButtonWhichTabBroughtIntoView)
{
    QQmlComponent component(&engine);
    // The spacer of 400 pushes the last button below a view 160 high, so it can show whole only
    // after scrolling. The disabled button sits between the other two for Tab to pass over.
    component.setData(R"(
import QtQuick
import ParlendoAi.Onboarding
Flickable {
    id: view
    property int backs: 0
    property int nexts: 0
    contentHeight: column.height
    clip: true
    Column {
        id: column
        spacing: 12
        PlainButton { objectName: "back"; text: "Back"; onClicked: view.backs++ }
        AccentButton { objectName: "disabled"; text: "Off"; enabled: false }
        Item { width: 1; height: 400 }
        AccentButton { objectName: "next"; text: "Next"; large: true; onClicked: view.nexts++ }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/keyboardtest/Scene.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(view);
    ASSERT_NO_FATAL_FAILURE(show(view.get(), {240, 160}));
    auto *back = view->findChild<QQuickItem *>(QStringLiteral("back"));
    auto *next = view->findChild<QQuickItem *>(QStringLiteral("next"));
    auto *disabled = view->findChild<QQuickItem *>(QStringLiteral("disabled"));
    ASSERT_TRUE(back && next && disabled);
    // Without this the later check that Tab scrolled the button into view would prove nothing.
    ASSERT_FALSE(showsWhole(next, view.get()));

    // Whether the button's focus ring shows: its background for a plain one, a frame around the fill
    // for an accent one.
    const auto ringShows = [](QQuickItem *button, bool accent) {
        auto *background = button->property("background").value<QQuickItem *>();
        // An accent button's ring is the first child of its background; a plain button's
        // background is the ring itself.
        QQuickItem *ring = accent && background && !background->childItems().isEmpty()
                               ? background->childItems().constFirst()
                               : background;
        return ring && ring->isVisible() && (!accent || background->isVisible());
    };
    EXPECT_FALSE(ringShows(back, false));
    ASSERT_EQ(tab(), back);
    EXPECT_TRUE(ringShows(back, false));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(view->property("backs").toInt(), 1);
    // One Tab leads from the first button to the last, so the disabled one between them was
    // skipped.
    ASSERT_EQ(tab(), next);
    EXPECT_TRUE(showsWhole(next, view.get()));
    EXPECT_TRUE(ringShows(next, true));
    EXPECT_FALSE(ringShows(back, false));
    QTest::keyClick(&window, Qt::Key_Return);
    // The keypad's Enter is another key code than Return, so it is pressed too; the three keys
    // make the count of 3.
    QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(view->property("nexts").toInt(), 3);
    EXPECT_EQ(view->property("backs").toInt(), 1);
}

}  // namespace
}  // namespace parlendo
