import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// One card of the lab page: an accent bar, a symbol and a title over the card's body, on a
// translucent material with a fine border.
Rectangle {
    id: card

    property string symbol
    property string title
    default property alias content: body.data

    Layout.fillWidth: true
    implicitHeight: layout.implicitHeight + 32
    radius: 14
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b, 0.4)

    ColumnLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 8
            Layout.bottomMargin: 4
            Rectangle {
                implicitWidth: 3
                implicitHeight: 16
                radius: 2
                color: ThemeColors.accent
            }
            SymbolIcon {
                symbol: card.symbol
                pointSize: 12
                color: ThemeColors.accent
                opacity: 0.8
            }
            Label {
                text: card.title
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
                color: Theme.primaryText
                opacity: 0.85
            }
        }
        ColumnLayout {
            id: body
            spacing: 12
            Layout.fillWidth: true
        }
    }
}
