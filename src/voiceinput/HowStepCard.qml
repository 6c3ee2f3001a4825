import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// One how-to step: a numbered badge, an optional key cap, and the step's text.
Rectangle {
    id: card
    property string index
    property string text
    property string keycap
    property color keycapTint: Theme.colors.accent

    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.alpha(Theme.colors.border, 0.35)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            spacing: 8
            Rectangle {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                radius: 9
                color: Qt.alpha(Theme.colors.accent, 0.12)
                Text {
                    anchors.centerIn: parent
                    text: card.index
                    font.family: Theme.serifFamily
                    font.pixelSize: Theme.footnote
                    font.bold: true
                    font.italic: true
                    color: Theme.colors.accent
                }
            }
            // Drawn at 82 % about its leading edge; its place in the row stays the full size.
            Item {
                visible: card.keycap.length > 0
                Layout.preferredWidth: keycapChip.implicitWidth
                Layout.preferredHeight: keycapChip.implicitHeight
                KeycapChip {
                    id: keycapChip
                    label: card.keycap
                    tint: card.keycapTint
                    transformOrigin: Item.Left
                    scale: 0.82
                }
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            Layout.fillWidth: true
            text: card.text
            wrapMode: Text.Wrap
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.footnote
            color: Theme.secondaryText
        }
    }
}
