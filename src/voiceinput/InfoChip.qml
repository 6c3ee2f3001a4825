import QtQuick
import ParlendoAi.App

// A small capsule with a symbol and a text, both in its tint's family.
Rectangle {
    id: chip
    property string icon
    property color tint: Theme.colors.muted
    property string text

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Qt.alpha(tint, 0.08)
    border.width: 0.5
    border.color: Qt.alpha(tint, 0.18)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: chip.icon
            color: chip.tint
            pointSize: Theme.caption1
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.caption1
            font.weight: Font.Medium
            color: Theme.secondaryText
        }
    }
}
