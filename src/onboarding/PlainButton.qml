import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// A button drawn as its text only.
Button {
    id: button
    property color textColor: Theme.secondaryText

    flat: true
    padding: 4
    Accessible.name: text
    // A screen reader's press clicks the button (the control's own press does nothing here).
    Accessible.onPressAction: if (enabled) button.clicked()
    font.pixelSize: Theme.body
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.textColor
        opacity: button.down ? 0.6 : 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    // Only the focus ring shows of it.
    background: Rectangle {
        radius: 6
        visible: button.visualFocus
        color: "transparent"
        border.width: 2
        border.color: Theme.colors.accentLight
    }
}
