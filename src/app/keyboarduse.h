#pragma once

#include <QObject>

class QQuickItem;

namespace parlendo {

// What the app's windows do for a keyboard user beyond what Qt Quick does by itself, for every
// window of the application while it lives:
// - Return and Enter press the focused Quick Controls button as Space does (Qt takes only Space
//   unless the desktop's platform theme adds Return, which offscreen and most X11 desktops do not);
//   the app's bare buttons take both through their own key handlers.
// - The item that takes the focus is scrolled into view in every flickable around it, so Tab
//   never moves the focus to a control the user cannot see.
// GUI thread; one per application.
class KeyboardUse : public QObject {
    Q_OBJECT
public:
    explicit KeyboardUse(QObject *parent = nullptr);
    ~KeyboardUse() override;

    // Scrolls each flickable around `item` the least that shows all of it (its top where it is
    // taller than the flickable); nothing moves while it shows whole, or in part when taller.
    static void bringIntoView(QQuickItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace parlendo
