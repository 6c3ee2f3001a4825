/*
 * Gives every window of the application two keyboard habits, both hooked to qApp in the
 * constructor, so the application object must exist first. An event filter turns Return on a
 * focused Quick Controls button into Space. A focus listener scrolls the newly focused item into
 * view, working outwards through the flickables around it. The two paths share no state.
 */
#include "app/keyboarduse.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace parlendo {

namespace {

// Room left between a control brought into view and the flickable's edge, for its focus ring.
constexpr qreal kViewMargin = 8;

// The keypad's Enter carries KeypadModifier, so that one is ignored; with Shift, Ctrl or another
// modifier the key is left alone.
bool isReturn(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && others == Qt::NoModifier;
}

// The new top of a view of `viewSize` at `viewStart` that shows the span [start, end] of its
// content; `viewStart` itself when the span shows already (in part, when it is larger).
qreal scrolledTo(qreal viewStart, qreal viewSize, qreal start, qreal end)
{
    // With a view of 100 at 0, an item from 120 to 150 ends below 92, so the new top is 150 + 8 -
    // 100 = 58 and the item ends 8 above the lower edge.
    const qreal viewEnd = viewStart + viewSize;
    if (end - start > viewSize - 2 * kViewMargin)
        return (end > viewStart && start < viewEnd) ? viewStart : start - kViewMargin;
    if (start < viewStart + kViewMargin)
        return start - kViewMargin;
    if (end > viewEnd - kViewMargin)
        return end + kViewMargin - viewSize;
    return viewStart;
}

void scrollFlickable(QQuickItem *flickable, QQuickItem *item)
{
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    const QRectF at = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal originY = flickable->property("originY").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    const qreal contentY = flickable->property("contentY").toReal();
    const qreal wanted = scrolledTo(contentY, flickable->height(), at.top(), at.bottom());
    // Content shorter than the view would put the lowest position above originY; the max keeps the
    // bounds in the order std::clamp requires.
    const qreal lowest = std::max(originY, originY + contentHeight - flickable->height());
    const qreal clamped = std::clamp(wanted, originY, lowest);
    // qFuzzyCompare is of no use when one side is 0, the usual top position, so both sides are
    // shifted by 1.
    if (!qFuzzyCompare(clamped + 1, contentY + 1))
        flickable->setProperty("contentY", clamped);
}

}  // namespace

KeyboardUse::KeyboardUse(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusObjectChanged, this, [](QObject *focused) {
        if (auto *item = qobject_cast<QQuickItem *>(focused))
            bringIntoView(item);
    });
}

KeyboardUse::~KeyboardUse() { qApp->removeEventFilter(this); }

void KeyboardUse::bringIntoView(QQuickItem *item)
{
    // Going outwards, each outer flickable measures the item where the inner ones have just moved
    // it.
    for (QQuickItem *around = item->parentItem(); around; around = around->parentItem()) {
        if (around->inherits("QQuickFlickable"))
            scrollFlickable(around, item);
    }
}

bool KeyboardUse::eventFilter(QObject *watched, QEvent *event)
{
    // Press and release are both translated, so the button gets a complete Space stroke and not
    // half of one.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *window = qobject_cast<QQuickWindow *>(watched);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (!window || !isReturn(key))
        return false;
    QQuickItem *focused = window->activeFocusItem();
    if (!focused || !focused->inherits("QQuickAbstractButton") || !focused->isEnabled())
        return false;
    // The new event passes through this filter as well, but Space is not a Return key, so it goes
    // on to the window and there is no loop.
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key.isAutoRepeat());
    QCoreApplication::sendEvent(window, &space);
    return true;
}

}  // namespace parlendo
