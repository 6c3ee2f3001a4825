import QtQuick
import ParlendoAi.App

// A setting row that is one button as a whole (the whole card is the click target), with a
// chevron in the control's place: opens a sheet or another screen. Reports `clicked`.
SettingRow {
    id: row
    clickable: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.label
    Accessible.onPressAction: row.clicked()
    Keys.onSpacePressed: row.clicked()
    Keys.onReturnPressed: row.clicked()

    SymbolIcon {
        symbol: "chevron.right"
        pointSize: 10
        color: Theme.tertiaryText
    }
}
