import QtQuick
import ParlendoAi.App

// The phase's symbol on two rings of its colour, as the sheet and the overlay head their content.
Item {
    id: badge
    property string symbol
    property color tint: Theme.colors.accent
    property real outer: 72
    property real inner: 52
    property real pointSize: 26

    implicitWidth: outer
    implicitHeight: outer

    Rectangle {
        anchors.centerIn: parent
        width: badge.outer
        height: width
        radius: width / 2
        color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.12)
    }
    Rectangle {
        anchors.centerIn: parent
        width: badge.inner
        height: width
        radius: width / 2
        color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.2)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: badge.symbol
        color: badge.tint
        pointSize: badge.pointSize
    }
}
