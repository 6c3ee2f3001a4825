import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// A setting row in its card: icon tile, label, space, and the row's control at its own size at the
// trailing end (the label wraps before the control shrinks). The control is the row's child.
//     SettingRow { symbol: "timer"; tileColor: ThemeColors.teal; label: …; SwitchToggle { … } }
SettingsCard {
    id: row
    property string symbol
    property color tileColor: Theme.primaryText
    property string label
    default property alias control: controlSlot.data
    // Room for a row that puts something beside the label (a count, a chevron).
    readonly property alias labelItem: labelText

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        SettingIconTile {
            tileColor: row.tileColor
            symbol: row.symbol
        }
        Text {
            id: labelText
            objectName: "rowLabel"
            Layout.fillWidth: true
            text: row.label
            wrapMode: Text.Wrap
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            color: Theme.primaryText
        }
        Row {
            id: controlSlot
            // The widest a control may grow (a menu of long device names), so the label keeps room
            // for its words where the window is narrow.
            readonly property real room: Math.max(0, (row.width - 32) * 0.55)
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
        }
    }
}
