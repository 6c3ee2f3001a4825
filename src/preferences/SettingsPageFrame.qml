import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A settings screen's frame: one vertical scroll without indicators holding the page header (title
// and subtitle) and the sections, 28 apart and 28 from every edge. The sections are the frame's
// children, laid out in a column (give them Layout.fillWidth: true).
//     SettingsPageFrame { title: …; subtitle: …; SettingsSection { … } SettingsSection { … } }
Flickable {
    id: frame
    property string title
    property string subtitle
    default property alias sections: column.data
    readonly property alias column: column

    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.base: Theme.controlBackground
    palette.alternateBase: Theme.quaternaryFill
    palette.text: Theme.primaryText
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.primaryText
    palette.highlight: ThemeColors.accent
    palette.highlightedText: "white"
    palette.placeholderText: Theme.tertiaryText
    palette.light: Theme.shade("#ffffff", "#636366")
    palette.midlight: Theme.shade("#e5e5ea", "#3a3a3c")
    palette.mid: Theme.shade("#c7c7cc", "#48484a")
    palette.dark: "#8e8e93"
    palette.shadow: Theme.shade("#8e8e93", "#000000")

    contentWidth: width
    contentHeight: column.implicitHeight + 56
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ColumnLayout {
        id: column
        objectName: "settingsColumn"
        x: 28
        y: 28
        width: frame.width - 56
        spacing: 28

        ColumnLayout {
            objectName: "pageHeader"
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 6
            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: frame.title
                wrapMode: Text.Wrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.largeTitle
                font.weight: Font.Bold
                color: Theme.primaryText
            }
            Text {
                objectName: "pageSubtitle"
                Layout.fillWidth: true
                visible: text.length > 0
                text: frame.subtitle
                wrapMode: Text.Wrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryText
            }
        }
    }
}
