import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A card's URL panel: the address and name fields, Download or (while the download runs) Cancel,
// and the download's progress. The texts belong to the page; edits are handed back.
Rectangle {
    id: panel

    required property QtObject download
    property string placeholder
    property string urlText
    property string nameText
    property string locale

    signal urlEdited(string text)
    signal nameEdited(string text)
    signal downloadRequested()

    readonly property bool running: download.isActive

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Theme.quaternaryFill

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        TextField {
            objectName: "urlField"
            Layout.fillWidth: true
            text: panel.urlText
            placeholderText: panel.placeholder
            font.family: Theme.monospacedFamily
            font.pixelSize: Theme.callout
            enabled: !panel.running
            onTextEdited: panel.urlEdited(text)
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            TextField {
                objectName: "nameField"
                Layout.fillWidth: true
                text: panel.nameText
                placeholderText: Localizer.text("lab.display_name_placeholder", panel.locale)
                font.pixelSize: Theme.callout
                enabled: !panel.running
                onTextEdited: panel.nameEdited(text)
            }
            // Download, or Cancel while the download runs: one button, so the row never has to
            // lay out a button that has just appeared.
            Button {
                objectName: "downloadButton"
                highlighted: !panel.running
                text: panel.running ? Localizer.text("lab.cancel", panel.locale)
                                    : Localizer.text("lab.download", panel.locale)
                enabled: panel.running || panel.urlText.replace(/^[ \t]+|[ \t]+$/g, "") !== ""
                onClicked: {
                    if (panel.running)
                        panel.download.cancel()
                    else
                        panel.downloadRequested()
                }
            }
        }
        ColumnLayout {
            objectName: "progressBlock"
            visible: panel.running
            spacing: 4
            Layout.fillWidth: true
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 1
                value: Math.max(0, panel.download.progress)
                indeterminate: panel.download.progress < 0
            }
            Label {
                objectName: "statusLabel"
                visible: text !== ""
                text: panel.download.statusLabel
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
            }
        }
    }
}
