import QtQuick

// A button whose user draws all of it (children fill it), for views the start-up shows: it needs
// nothing of the controls library, whose import and style would otherwise be loaded before the
// first frame. Pressed with the pointer, Space or Return when focused, or the accessibility press.
Item {
    id: button
    property string text
    readonly property bool down: tap.pressed
    readonly property alias hovered: hover.hovered
    signal clicked()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()

    HoverHandler { id: hover }
    TapHandler {
        id: tap
        gesturePolicy: TapHandler.WithinBounds
        onTapped: button.clicked()
    }
}
