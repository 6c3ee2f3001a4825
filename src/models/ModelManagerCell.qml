import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// One single-line cell of a model table; a cellWidth of 0 takes the width left over.
Text {
    property int cellWidth: 0
    Layout.preferredWidth: cellWidth
    Layout.maximumWidth: cellWidth > 0 ? cellWidth : Number.POSITIVE_INFINITY
    Layout.fillWidth: cellWidth === 0
    font.pixelSize: Theme.caption1
    elide: Text.ElideRight
    maximumLineCount: 1
}
