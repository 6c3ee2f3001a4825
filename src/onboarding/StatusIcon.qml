import QtQuick
import ParlendoAi.App

// A symbol on a tinted rounded square: the success colour once done, the accent before.
Rectangle {
    property string symbol
    property bool done: false
    readonly property color tint: done ? Theme.colors.success : Theme.colors.accent

    implicitWidth: 40
    implicitHeight: 40
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)

    SymbolIcon {
        anchors.centerIn: parent
        symbol: parent.symbol
        color: parent.tint
        pointSize: 18
    }
}
