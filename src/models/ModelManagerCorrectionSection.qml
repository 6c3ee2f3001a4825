import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Text correction: the back end (off, llama.cpp, MLX) on three equal cards, then, while one is
// on, the catalogue's models in that back end's format: select, download with progress and
// cancel, delete, with a warning when the chosen model does not suit the recognition language.
ColumnLayout {
    id: section
    required property QtObject page
    readonly property QtObject group: page.downloads.correction
    readonly property bool backendOn: page.correctionBackend !== "disabled"
    readonly property string uiLocale: Localizer.locale
    readonly property int modelColumnWidth: 168
    readonly property int focusColumnWidth: 84
    readonly property int actionColumnWidth: 72

    spacing: 12

    Text {
        text: Localizer.text("models.smart_optimization_models", section.uiLocale)
        color: Theme.primaryText
        font.pixelSize: Theme.headline
        font.weight: Font.DemiBold
    }
    // Equal widths: the same preferred width for each card, all filling (no uniform cells in 6.4).
    GridLayout {
        objectName: "backendCards"
        Layout.fillWidth: true
        columns: 3
        columnSpacing: 10
        Repeater {
            model: section.page.correctionBackends
            ModelManagerPanel {
                id: backendCard
                required property var modelData
                objectName: "backendCard_" + modelData.id
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 100
                selected: modelData.selected
                opacity: modelData.enabled ? 1 : 0.5
                implicitHeight: backendColumn.implicitHeight + 28
                ColumnLayout {
                    id: backendColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 8
                            color: Qt.rgba(backendCard.modelData.color.r, backendCard.modelData.color.g,
                                           backendCard.modelData.color.b, 0.12)
                            SymbolIcon {
                                anchors.centerIn: parent
                                symbol: backendCard.modelData.symbol
                                color: backendCard.modelData.color
                                pointSize: 14
                            }
                        }
                        Item { Layout.fillWidth: true }
                        SymbolIcon {
                            visible: backendCard.modelData.selected
                            symbol: "checkmark.circle.fill"
                            color: ThemeColors.accent
                            pointSize: 16
                        }
                    }
                    Text {
                        text: backendCard.modelData.name
                        color: Theme.primaryText
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: backendCard.modelData.subtitle
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption1
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: backendCard.modelData.enabled
                    onClicked: section.page.selectCorrectionBackend(backendCard.modelData.id)
                }
            }
        }
    }
    ModelManagerWarning {
        objectName: "correctionWarning"
        visible: section.backendOn && section.page.correctionWarning
        Layout.fillWidth: true
        text: Localizer.text("models.correction_language_mismatch_warning", section.uiLocale)
    }
    ColumnLayout {
        objectName: "correctionTable"
        visible: section.backendOn
        Layout.fillWidth: true
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 0
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 26 }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: section.focusColumnWidth; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.focus", section.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: section.modelColumnWidth; text: Localizer.text("models.header.model", section.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 44; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.params", section.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 70; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.size", section.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: 72; horizontalAlignment: Text.AlignHCenter; text: Localizer.text("models.header.memory", section.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; text: Localizer.text("models.header.description", section.uiLocale) }
            ModelManagerCell { color: Theme.tertiaryText; font.pixelSize: Theme.caption2; cellWidth: section.actionColumnWidth }
        }
        Repeater {
            model: section.page.correctionRows
            ModelManagerPanel {
                id: row
                required property var modelData
                objectName: "correctionRow_" + modelData.id
                Layout.fillWidth: true
                radius: 10
                selected: modelData.selected
                outlinesSelection: false
                implicitHeight: cells.implicitHeight + 14
                MouseArea {
                    anchors.fill: parent
                    onClicked: section.page.selectCorrectionModel(row.modelData.id)
                }
                RowLayout {
                    id: cells
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 0
                    opacity: row.modelData.unavailable ? 0.45 : 1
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
                    ModelManagerCell { cellWidth: section.focusColumnWidth; horizontalAlignment: Text.AlignHCenter; text: row.modelData.focus; color: Theme.secondaryText; font.pixelSize: Theme.caption2 }
                    RowLayout {
                        Layout.preferredWidth: section.modelColumnWidth
                        Layout.maximumWidth: section.modelColumnWidth
                        spacing: 4
                        Text {
                            text: row.modelData.name
                            color: Theme.primaryText
                            font.pixelSize: Theme.caption1
                            font.weight: row.modelData.selected ? Font.Medium : Font.Normal
                            elide: Text.ElideRight
                            Layout.maximumWidth: section.modelColumnWidth - 50
                        }
                        ModelManagerBadge {
                            visible: row.modelData.recommended
                            text: Localizer.text("models.badge_recommended", section.uiLocale)
                        }
                        ModelManagerBadge {
                            objectName: "ggufOnlyBadge"
                            visible: row.modelData.unavailable
                            text: Localizer.text("models.gguf_only", section.uiLocale)
                            textColor: Theme.secondaryText
                            fill: Qt.rgba(0.5, 0.5, 0.5, 0.15)
                            bold: false
                        }
                        Rectangle {
                            visible: !row.modelData.unavailable && row.modelData.present
                            implicitWidth: 5
                            implicitHeight: 5
                            radius: 2.5
                            color: ThemeColors.success
                        }
                        Item { Layout.fillWidth: true }
                    }
                    ModelManagerCell { cellWidth: 44; horizontalAlignment: Text.AlignHCenter; text: row.modelData.params; color: Theme.secondaryText }
                    ModelManagerCell { cellWidth: 70; horizontalAlignment: Text.AlignHCenter; text: row.modelData.size; color: Theme.secondaryText }
                    ModelManagerCell { cellWidth: 72; horizontalAlignment: Text.AlignHCenter; text: row.modelData.memory; color: Theme.tertiaryText }
                    ModelManagerCell { objectName: "modelDescription"; text: row.modelData.description; color: Theme.tertiaryText; wraps: true }
                    ModelManagerActionCell {
                        objectName: "correctionAction_" + row.modelData.id
                        Layout.preferredWidth: section.actionColumnWidth
                        action: row.modelData.action
                        onDownloadRequested: section.page.downloadCorrectionModel(row.modelData.id)
                        onDeleteRequested: section.page.deleteCorrectionModel(row.modelData.id)
                    }
                }
            }
        }
        ModelManagerProgressBox {
            objectName: "correctionProgress"
            visible: section.group.isDownloading
            Layout.fillWidth: true
            group: section.group
            onCancelRequested: section.page.cancelCorrectionDownload()
        }
        Text {
            text: section.page.correctionBackend === "llamaCpp"
                  ? Localizer.text("models.correction_llama_hint", section.uiLocale)
                  : Localizer.text("models.correction_mlx_hint", section.uiLocale)
            color: Theme.tertiaryText
            font.pixelSize: Theme.caption1
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.leftMargin: 2
        }
    }
}
