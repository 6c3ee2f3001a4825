import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The punctuation model: its switch (usable once the model is here), download with progress and
// cancel, delete, and a hint.
ColumnLayout {
    id: card
    required property QtObject page
    readonly property QtObject group: page.downloads.punctuation
    readonly property bool present: page.punctuationPresent
    readonly property color accent: Qt.rgba(0.35, 0.70, 0.35, 1)
    readonly property string uiLocale: Localizer.locale

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: Localizer.text("models.punctuation_restoration", card.uiLocale)
            color: Theme.primaryText
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        // A disabled switch gets no hover: this enabled wrapper shows the tooltip for it.
        Item {
            objectName: "punctuationSwitchWrapper"
            implicitWidth: switchRow.implicitWidth
            implicitHeight: switchRow.implicitHeight
            readonly property string tip: card.present ? "" : Localizer.text("models.download_before_enable", card.uiLocale)
            HoverHandler { id: switchHover }
            ToolTip.visible: switchHover.hovered && tip.length > 0
            ToolTip.text: tip
            ToolTip.delay: 300
            Row {
                id: switchRow
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Localizer.text("models.enable", card.uiLocale)
                    color: Theme.secondaryText
                    font.pixelSize: Theme.caption1
                }
                Switch {
                    id: toggle
                    objectName: "punctuationSwitch"
                    enabled: card.present
                    checked: card.page.punctuationEnabled
                    padding: 0
                    indicator: Rectangle {
                        implicitWidth: 30
                        implicitHeight: 18
                        radius: 9
                        color: toggle.checked ? ThemeColors.accent : Qt.rgba(0.5, 0.5, 0.5, 0.3)
                        opacity: toggle.enabled ? 1 : 0.5
                        Rectangle {
                            x: toggle.checked ? parent.width - width - 2 : 2
                            y: 2
                            width: 14
                            height: 14
                            radius: 7
                            color: "white"
                            Behavior on x { NumberAnimation { duration: 120 } }
                        }
                    }
                    onToggled: {
                        card.page.punctuationEnabled = checked
                        checked = Qt.binding(() => card.page.punctuationEnabled)
                    }
                }
            }
        }
    }
    Text {
        visible: !card.present
        text: Localizer.text("models.punctuation_download_required", card.uiLocale)
        color: "#ff9500"
        font.pixelSize: Theme.caption2
    }
    ModelManagerPanel {
        Layout.fillWidth: true
        implicitHeight: modelRow.implicitHeight + 28
        RowLayout {
            id: modelRow
            anchors.fill: parent
            anchors.margins: 14
            spacing: 14
            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 10
                color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "text.badge.plus"
                    color: card.accent
                    pointSize: 18
                }
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                RowLayout {
                    spacing: 6
                    Text {
                        text: Localizer.text("models.punctuation_model_name", card.uiLocale)
                        color: Theme.primaryText
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        visible: card.present
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: 3
                        color: ThemeColors.success
                    }
                }
                Text {
                    text: Localizer.text("models.punctuation_description", card.uiLocale)
                    color: Theme.secondaryText
                    font.pixelSize: Theme.caption1
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
            ModelManagerActionCell {
                objectName: "punctuationAction"
                action: card.present ? "delete" : (card.group.isDownloading ? "none" : "download")
                onDownloadRequested: card.page.downloadModel("punctuation")
                onDeleteRequested: card.page.deleteModel("punctuation")
            }
        }
    }
    ModelManagerProgressBox {
        objectName: "punctuationProgress"
        visible: card.group.isDownloading
        Layout.fillWidth: true
        group: card.group
        onCancelRequested: card.page.cancelDownload("punctuation")
    }
    Text {
        text: card.present ? Localizer.text("models.punctuation_apple_speech_hint", card.uiLocale)
                           : Localizer.text("models.punctuation_not_downloaded_hint", card.uiLocale)
        color: Theme.tertiaryText
        font.pixelSize: Theme.caption1
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.leftMargin: 2
    }
}
