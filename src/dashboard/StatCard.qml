import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// One stat card: symbol and title over the value and its unit.
Card {
    id: card
    property string symbol
    property color symbolColor
    property string title
    property string value
    property string unit

    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.StaticText
    Accessible.name: card.title + ": " + card.value + " " + card.unit
    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon { symbol: card.symbol; color: card.symbolColor; pointSize: 11 }
            // Whole, on a second line where the card is narrow.
            Text {
                objectName: "statTitle"
                Layout.fillWidth: true
                text: card.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption2; font.weight: Font.DemiBold; font.family: Theme.roundedFamily
                color: Theme.tertiaryText
            }
        }
        // The unit stands beside the value on its baseline, or under it where the card is too narrow
        // for both (a long unit word at the window's smallest size).
        GridLayout {
            Layout.fillWidth: true
            columns: valueText.implicitWidth + 3 + unitText.implicitWidth <= column.width ? 2 : 1
            columnSpacing: 3
            rowSpacing: 0
            Text {
                id: valueText
                objectName: "statValue"
                Layout.alignment: Qt.AlignBaseline
                text: card.value
                font.pixelSize: 32; font.bold: true; font.family: Theme.roundedFamily
                color: Theme.primaryText
            }
            Text {
                id: unitText
                Layout.alignment: Qt.AlignBaseline
                Layout.fillWidth: true
                text: card.unit
                elide: Text.ElideRight
                font.pixelSize: Theme.subheadline; font.family: Theme.roundedFamily
                color: Theme.secondaryText
            }
        }
    }
}
