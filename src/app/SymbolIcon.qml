import QtQuick

// One symbol of the icon set, drawn in a colour, sized by its point size.
Item {
    id: icon
    property string symbol
    property color color: Theme.primaryText
    property real pointSize: 13

    implicitWidth: Math.round(pointSize * 1.2)
    implicitHeight: implicitWidth

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(Math.ceil(icon.pointSize * 2.4), Math.ceil(icon.pointSize * 2.4))
        source: icon.symbol.length > 0 ? Theme.symbol(icon.symbol, icon.color) : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
