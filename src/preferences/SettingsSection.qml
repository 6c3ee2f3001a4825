import QtQuick
import QtQuick.Layouts

// One section of a settings screen: its header, then its cards and hints, 10 apart. The content is
// the section's children (give them Layout.fillWidth: true).
//     SettingsSection { symbol: "waveform"; title: …; SettingRow { … } HintText { … } }
ColumnLayout {
    id: section
    property string symbol
    property string title

    Layout.fillWidth: true
    spacing: 10

    SectionHeader {
        Layout.fillWidth: true
        symbol: section.symbol
        title: section.title
    }
}
