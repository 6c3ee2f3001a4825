import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A model file format: its short name as a chip, a description and a hint that wraps.
Rectangle {
    id: card

    property string badge
    property string description
    property string hint

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 20
    radius: 8
    color: Theme.quaternaryFill

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: chip.implicitWidth + 12
            implicitHeight: chip.implicitHeight + 6
            radius: 5
            color: Qt.rgba(ThemeColors.accent.r, ThemeColors.accent.g, ThemeColors.accent.b, 0.1)
            Label {
                id: chip
                anchors.centerIn: parent
                text: card.badge
                font.family: Theme.monospacedFamily
                font.pixelSize: Theme.caption1
                font.bold: true
                color: ThemeColors.accent
            }
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Label {
                text: card.description
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                color: Theme.primaryText
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Label {
                text: card.hint
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
