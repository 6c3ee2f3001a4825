import QtQuick
import ParlendoAi.App

// The square tile at the start of a setting row: the row's symbol in its colour on a faint square
// of the same colour, 28 × 28.
Rectangle {
    id: tile
    property color tileColor: Theme.primaryText
    property string symbol

    implicitWidth: 28
    implicitHeight: 28
    radius: 7
    color: Qt.rgba(tileColor.r, tileColor.g, tileColor.b, 0.12)

    SymbolIcon {
        anchors.centerIn: parent
        symbol: tile.symbol
        pointSize: 13
        color: tile.tileColor
    }
}
