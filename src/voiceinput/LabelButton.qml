import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// A bordered button with a symbol and a short text, in a tint.
AbstractButton {
    id: button
    property string symbol
    property color tint: Theme.primaryText

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    Accessible.name: text

    background: Rectangle {
        radius: 6
        color: button.down ? Qt.alpha(button.tint, 0.16) : Qt.alpha(button.tint, 0.08)
        border.width: 0.5
        border.color: Qt.alpha(button.tint, 0.25)
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                color: button.tint
                pointSize: Theme.caption1
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.caption1
                color: button.tint
            }
        }
    }
}
