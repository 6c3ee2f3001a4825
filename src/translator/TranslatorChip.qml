import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// A chip: a label on a faint capsule with a hairline outline; clicking opens `menu`.
AbstractButton {
    id: chip
    required property TranslatorTheme theme
    property Menu menu
    property string leadingSymbol: ""
    property int chipHorizontalPadding: 9
    property int chipVerticalPadding: 4
    property color textColor: theme.primary

    leftPadding: chipHorizontalPadding
    rightPadding: chipHorizontalPadding
    topPadding: chipVerticalPadding
    bottomPadding: chipVerticalPadding
    onClicked: if (menu) menu.popup(chip, 0, chip.height + 4)

    contentItem: Row {
        spacing: 5
        SymbolIcon {
            visible: chip.leadingSymbol.length > 0
            symbol: chip.leadingSymbol
            color: chip.theme.secondary
            pointSize: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: chip.text
            textFormat: Text.PlainText
            color: chip.textColor
            font.pointSize: chip.theme.caption
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
        SymbolIcon {
            symbol: chip.theme.chevronDownSymbol
            color: chip.theme.tertiary
            pointSize: 9
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: height / 2
        color: chip.theme.primaryAt(0.04)
        border.width: 0.5
        border.color: chip.theme.primaryAt(0.1)
    }
}
