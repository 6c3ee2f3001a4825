import QtQuick

// One symbol of the icon set, drawn in a colour.
Image {
    property string symbol
    property color color: Theme.primaryText
    property real pointSize: 13

    width: pointSize * 1.2
    height: width
    sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
    source: symbol.length > 0 ? Theme.symbol(symbol, color) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
}
