import QtQuick
import ParlendoAi.App

// A cache category's icon tile: its symbol on a 32 pt square of its colour.
Rectangle {
    property string symbol
    property color tint

    implicitWidth: 32
    implicitHeight: 32
    radius: 7
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)

    SymbolIcon {
        anchors.centerIn: parent
        symbol: parent.symbol
        color: parent.tint
        pointSize: 14
    }
}
