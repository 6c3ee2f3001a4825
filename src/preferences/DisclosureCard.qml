import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// A collapsible group in a settings card: a header row (icon tile, label, an optional trailing
// text, and the disclosure chevron) that expands and collapses the body below it. `expanded` is
// shown, not kept: the header reports `toggled` and the owner flips the flag it binds here. The
// header is a toggle button to accessibility, checked while expanded. The body is the card's
// children (give them Layout.fillWidth: true).
SettingsCard {
    id: card
    property string symbol
    property color tileColor: Theme.primaryText
    property string label
    property string trailingText
    property bool expanded: false
    default property alias body: bodyColumn.data
    signal toggled()

    AbstractButton {
        id: header
        objectName: "disclosureHeader"
        Layout.fillWidth: true
        implicitHeight: headerRow.implicitHeight
        checkable: false
        checked: card.expanded
        focusPolicy: Qt.StrongFocus
        onClicked: card.toggled()
        Accessible.role: Accessible.Button
        Accessible.name: card.label
        Accessible.checkable: true
        Accessible.checked: card.expanded
        background: null
        contentItem: null

        RowLayout {
            id: headerRow
            width: header.width
            spacing: 12
            SettingIconTile {
                tileColor: card.tileColor
                symbol: card.symbol
            }
            Text {
                objectName: "disclosureLabel"
                Layout.fillWidth: true
                text: card.label
                wrapMode: Text.Wrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                color: Theme.primaryText
            }
            Text {
                objectName: "disclosureTrailing"
                visible: card.trailingText.length > 0
                text: card.trailingText
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
            }
            SymbolIcon {
                symbol: "chevron.right"
                pointSize: 10
                color: Theme.secondaryText
                rotation: card.expanded ? 90 : 0
            }
        }
    }
    ColumnLayout {
        id: bodyColumn
        objectName: "disclosureBody"
        Layout.fillWidth: true
        Layout.topMargin: 6
        visible: card.expanded
        spacing: 8
    }
}
