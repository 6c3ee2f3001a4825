import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// The prominent button, filled with the accent colour; small on cards, large for the last step.
Button {
    id: button
    property bool large: false

    leftPadding: large ? 22 : 12
    rightPadding: large ? 22 : 12
    topPadding: large ? 9 : 4
    bottomPadding: large ? 9 : 4
    Accessible.name: text
    // A screen reader's press clicks the button (the control's own press does nothing here).
    Accessible.onPressAction: if (enabled) button.clicked()
    font.pixelSize: large ? Theme.body + 1 : Theme.callout
    font.weight: Font.DemiBold

    contentItem: Text {
        text: button.text
        font: button.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: button.large ? 34 : 24
        radius: button.large ? 8 : 6
        color: Theme.colors.accent
        opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.4
        // The focus ring, around the fill.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            visible: button.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.colors.accentLight
        }
    }
}
