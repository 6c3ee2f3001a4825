import QtQuick
import ParlendoAi.Services
import ParlendoAi.App

// A short label on a small filled shape: the table badges and the engine cards' tags.
Rectangle {
    id: badge
    property alias text: label.text
    property color textColor: "white"
    property color fill: ThemeColors.accent
    property int pixelSize: 8
    property bool bold: true
    property int horizontalPadding: 3
    property int verticalPadding: 1

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: 2
    color: fill

    Text {
        id: label
        anchors.centerIn: parent
        color: badge.textColor
        font.pixelSize: badge.pixelSize
        font.weight: badge.bold ? Font.Bold : Font.Medium
        elide: Text.ElideNone
    }
}
