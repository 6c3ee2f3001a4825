import QtQuick
import ParlendoAi.App

// The leading icon of an option row: a symbol on a small square of its tint.
Rectangle {
    property string symbol
    property color tint: Theme.colors.accent

    implicitWidth: 28
    implicitHeight: 28
    radius: 7
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)

    SymbolIcon {
        anchors.centerIn: parent
        symbol: parent.symbol
        color: parent.tint
        pointSize: 13
    }
}
