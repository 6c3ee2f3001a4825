import QtQuick
import ParlendoAi.App

// A key cap with the key's name; a held key sits 1 lower, filled with the tint.
Item {
    id: chip
    property string label
    property bool isPressed: false
    property color tint: Theme.colors.accent

    implicitWidth: cap.width
    implicitHeight: cap.height + 1

    // The shadow: the software renderer draws no blur, so a soft offset copy of the cap.
    Rectangle {
        x: cap.x
        y: cap.y + (chip.isPressed ? 3 : 1)
        width: cap.width
        height: cap.height
        radius: cap.radius
        color: chip.isPressed ? Qt.alpha(chip.tint, 0.18) : Qt.rgba(0, 0, 0, 0.10)
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }
    }

    Rectangle {
        id: cap
        y: chip.isPressed ? 1 : 0
        width: text.implicitWidth + 20
        height: text.implicitHeight + 8
        radius: 6
        color: chip.isPressed ? chip.tint : Theme.controlBackground
        border.width: 0.6
        border.color: chip.isPressed ? Qt.alpha(chip.tint, 0.8) : Qt.alpha(Theme.primaryText, 0.18)
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }

        Text {
            id: text
            anchors.centerIn: parent
            text: chip.label
            font.family: Theme.monospacedFamily
            font.pixelSize: Theme.footnote
            font.weight: Font.DemiBold
            font.letterSpacing: 0.4
            color: chip.isPressed ? "white" : Qt.alpha(Theme.primaryText, 0.85)
            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }
        }
    }
}
