import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A language-mismatch warning: the triangle and a line of text on a faint warning wash.
Rectangle {
    id: warning
    property alias text: label.text
    readonly property color tint: ThemeColors.warning

    implicitHeight: row.implicitHeight + 16
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)
    border.width: 0.5
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.25)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        SymbolIcon { symbol: "exclamationmark.triangle.fill"; color: warning.tint; pointSize: 12 }
        Text {
            id: label
            Layout.fillWidth: true
            color: Theme.secondaryText
            font.pixelSize: Theme.caption1
            wrapMode: Text.WordWrap
        }
    }
}
