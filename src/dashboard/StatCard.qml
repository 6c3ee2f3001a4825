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
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6
        RowLayout {
            spacing: 6
            SymbolIcon { symbol: card.symbol; color: card.symbolColor; pointSize: 11 }
            Text {
                text: card.title
                font.pixelSize: Theme.caption2; font.weight: Font.DemiBold; font.family: Theme.roundedFamily
                color: Theme.tertiaryText
            }
        }
        Row {
            spacing: 3
            Text {
                id: valueText
                objectName: "statValue"
                text: card.value
                font.pixelSize: 32; font.bold: true; font.family: Theme.roundedFamily
                color: Theme.primaryText
            }
            Text {
                anchors.baseline: valueText.baseline
                text: card.unit
                font.pixelSize: Theme.subheadline; font.family: Theme.roundedFamily
                color: Theme.secondaryText
            }
        }
    }
}
