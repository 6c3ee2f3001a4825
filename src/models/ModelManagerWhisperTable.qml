import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The Whisper catalogue as a table: select a model, download it with progress and cancel, delete
// it; rows that suit the recognition language carry a badge, and a warning shows when the chosen
// one does not.
ColumnLayout {
    id: table
    required property QtObject page
    readonly property QtObject group: page.downloads.whisper
    readonly property string uiLocale: Localizer.locale
    readonly property int modelColumnWidth: 176
    readonly property int actionColumnWidth: 72

    spacing: 12

    Text {
        text: Localizer.text("models.whisper_local_models", table.uiLocale)
        color: Theme.primaryText
        font.pixelSize: Theme.headline
        font.weight: Font.DemiBold
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 0
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 26 }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: table.modelColumnWidth; text: Localizer.text("models.header.model", table.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 60; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.size", table.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 112; text: Localizer.text("models.header.accuracy", table.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 52; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.speed", table.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 68; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.memory", table.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; text: Localizer.text("models.header.description", table.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: table.actionColumnWidth }
        }
        ModelManagerWarning {
            objectName: "whisperWarning"
            visible: table.page.whisperWarning
            Layout.fillWidth: true
            text: Localizer.text("models.whisper_language_mismatch_warning", table.uiLocale)
        }
        Repeater {
            model: table.page.whisperRows
            ModelManagerPanel {
                id: row
                required property var modelData
                objectName: "whisperRow_" + modelData.id
                Layout.fillWidth: true
                radius: 10
                selected: modelData.selected
                outlinesSelection: false
                implicitHeight: cells.implicitHeight + 14
                MouseArea {
                    anchors.fill: parent
                    onClicked: table.page.selectWhisperModel(row.modelData.id)
                }
                RowLayout {
                    id: cells
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 0
                    Item {
                        Layout.preferredWidth: 26
                        implicitHeight: 14
                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: row.modelData.selected ? "checkmark.circle.fill" : "circle"
                            color: row.modelData.selected ? ThemeColors.accent : Qt.rgba(0.5, 0.5, 0.5, 0.25)
                            pointSize: 11
                        }
                    }
                    RowLayout {
                        Layout.preferredWidth: table.modelColumnWidth
                        Layout.maximumWidth: table.modelColumnWidth
                        spacing: 4
                        Text {
                            text: row.modelData.name
                            color: Theme.primaryText
                            font.pixelSize: Theme.caption1
                            font.weight: row.modelData.selected ? Font.Medium : Font.Normal
                            elide: Text.ElideRight
                            Layout.maximumWidth: table.modelColumnWidth - 50
                        }
                        ModelManagerBadge {
                            visible: row.modelData.recommended
                            text: Localizer.text("models.badge_recommended", table.uiLocale)
                        }
                        Rectangle {
                            visible: row.modelData.present
                            implicitWidth: 5
                            implicitHeight: 5
                            radius: 2.5
                            color: ThemeColors.success
                        }
                        Item { Layout.fillWidth: true }
                    }
                    ModelManagerCell { cellWidth: 60; horizontalAlignment: Text.AlignHCenter; text: row.modelData.size; color: Theme.secondaryText }
                    ModelManagerCell { cellWidth: 112; text: row.modelData.accuracy; color: Theme.primaryText }
                    ModelManagerCell {
                        cellWidth: 52
                        horizontalAlignment: Text.AlignHCenter
                        text: row.modelData.speed
                        color: row.modelData.speedColor.length > 0 ? row.modelData.speedColor : Theme.secondaryText
                    }
                    ModelManagerCell { cellWidth: 68; horizontalAlignment: Text.AlignHCenter; text: row.modelData.memory; color: Theme.tertiaryText }
                    ModelManagerCell { objectName: "modelDescription"; text: row.modelData.description; color: Theme.tertiaryText; wraps: true }
                    ModelManagerActionCell {
                        objectName: "whisperAction_" + row.modelData.id
                        Layout.preferredWidth: table.actionColumnWidth
                        action: row.modelData.action
                        onDownloadRequested: table.page.downloadWhisperModel()
                        onDeleteRequested: table.page.deleteWhisperModel(row.modelData.id)
                    }
                }
            }
        }
        ModelManagerProgressBox {
            objectName: "whisperProgress"
            visible: table.group.isDownloading
            Layout.fillWidth: true
            group: table.group
            onCancelRequested: table.page.cancelWhisperDownload()
        }
        Text {
            text: Localizer.text("models.whisper_local_hint", table.uiLocale)
            color: Theme.tertiaryText
            font.pixelSize: Theme.caption1
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.leftMargin: 2
        }
    }
}
