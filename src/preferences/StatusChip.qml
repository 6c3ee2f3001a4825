import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A status capsule: a dot and a short text in the state's colour on a faint capsule of it, at its
// own size (it neither stretches nor wraps).
Rectangle {
    id: chip
    property color chipColor: ThemeColors.success
    property string text

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.1)
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            Layout.preferredWidth: 7
            Layout.preferredHeight: 7
            radius: 3.5
            color: chip.chipColor
        }
        Text {
            objectName: "chipText"
            text: chip.text
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.caption1
            font.weight: Font.Medium
            color: chip.chipColor
        }
    }
}
