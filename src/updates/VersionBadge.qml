import QtQuick
import ParlendoAi.App

// "v" and the offered version in white on an accent capsule.
Rectangle {
    id: badge
    property alias text: label.text
    property real pixelSize: 12
    property real horizontalPadding: 8
    property real verticalPadding: 3

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: height / 2
    color: Theme.colors.accent

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: badge.pixelSize
        font.weight: Font.DemiBold
        font.family: Theme.monospacedFamily
        color: "white"
    }
}
