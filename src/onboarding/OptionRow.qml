import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// A labelled picker on a rounded translucent row.
Rectangle {
    id: row
    property string symbol
    property color tint: Theme.colors.accent
    property string label
    property alias options: picker.options
    property alias selected: picker.selected
    property alias picker: picker
    signal picked(string value)

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 16
    radius: 10
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.4)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        IconTile { symbol: row.symbol; tint: row.tint }
        Text {
            Layout.fillWidth: true
            text: row.label
            elide: Text.ElideRight
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            color: Theme.primaryText
        }
        OptionPicker {
            id: picker
            onPicked: (value) => row.picked(value)
        }
    }
}
