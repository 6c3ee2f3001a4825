import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The section of one sherpa-onnx engine (SenseVoice, Paraformer, Qwen3-ASR): its one model with
// download, progress, cancel and delete, the last failure while the model is missing, and a hint.
ColumnLayout {
    id: section
    required property QtObject page
    required property string section
    required property QtObject group
    required property bool present
    required property string headingKey
    required property string descriptionKey
    required property string hintKey
    required property string modelName
    required property string symbol
    required property color accent
    property bool spinsAtZero: false
    readonly property string uiLocale: Localizer.locale

    spacing: 12

    Text {
        text: Localizer.text(section.headingKey, section.uiLocale)
        color: Theme.primaryText
        font.pixelSize: Theme.headline
        font.weight: Font.DemiBold
    }
    ModelManagerPanel {
        Layout.fillWidth: true
        implicitHeight: cardRow.implicitHeight + 28
        RowLayout {
            id: cardRow
            anchors.fill: parent
            anchors.margins: 14
            spacing: 14
            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 10
                color: Qt.rgba(section.accent.r, section.accent.g, section.accent.b, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: section.symbol
                    color: section.accent
                    pointSize: 18
                }
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                RowLayout {
                    spacing: 6
                    Text {
                        text: section.modelName
                        color: Theme.primaryText
                        font.pixelSize: Theme.body
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        objectName: "presentDot"
                        visible: section.present
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: 3
                        color: ThemeColors.success
                    }
                }
                Text {
                    text: Localizer.text(section.descriptionKey, section.uiLocale)
                    color: Theme.secondaryText
                    font.pixelSize: Theme.caption1
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
            ModelManagerActionCell {
                objectName: section.section + "Action"
                action: section.present ? "delete" : (section.group.isDownloading ? "none" : "download")
                onDownloadRequested: section.page.downloadModel(section.section)
                onDeleteRequested: section.page.deleteModel(section.section)
            }
        }
    }
    ModelManagerProgressBox {
        objectName: section.section + "Progress"
        visible: section.group.isDownloading
        Layout.fillWidth: true
        group: section.group
        spinsAtZero: section.spinsAtZero
        onCancelRequested: section.page.cancelDownload(section.section)
    }
    Text {
        objectName: section.section + "Failure"
        // Only while the model is missing: one placed since then makes the failure old news.
        visible: !section.group.isDownloading && !section.present && section.group.failureKey.length > 0
        text: section.group.failureKey.length > 0 ? Localizer.text(section.group.failureKey, section.uiLocale) : ""
        color: ThemeColors.destructive
        font.pixelSize: Theme.caption1
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.leftMargin: 2
    }
    Text {
        text: Localizer.text(section.hintKey, section.uiLocale)
        color: Theme.tertiaryText
        font.pixelSize: Theme.caption1
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.leftMargin: 2
    }
}
