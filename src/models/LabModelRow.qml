import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// One custom model: its name with its state tags, its format, activation id and size, the switch
// (only while its files are present and it can run here) and the delete button. Keeps nothing:
// the switch shows the row's isActive again after every click, whatever the page made of it.
Rectangle {
    id: row

    required property string entryId
    required property string name
    required property string activationId
    required property string formatChip
    required property string sizeText
    required property bool isDownloaded
    required property bool isActive
    required property bool canRun
    property string locale

    signal activateRequested()
    signal deactivateRequested()
    signal deleteRequested()

    component Tag: Label {
        property color tint
        font.pixelSize: Theme.caption2
        font.bold: true
        color: tint
        leftPadding: 6
        rightPadding: 6
        topPadding: 1
        bottomPadding: 1
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.2)
        }
    }

    readonly property color orange: "#ff9500"
    readonly property color purple: "#af52de"

    objectName: "labRow-" + entryId
    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b, 0.3)

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 10

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                // Shrinks and elides only when the row is too narrow for the name and its tags.
                Label {
                    text: row.name
                    font.pixelSize: Theme.body
                    font.weight: Font.Medium
                    color: Theme.primaryText
                    elide: Text.ElideRight
                    Layout.preferredWidth: implicitWidth
                    Layout.minimumWidth: 40
                }
                Tag {
                    objectName: "activeTag"
                    visible: row.isActive
                    tint: ThemeColors.green
                    text: Localizer.text("lab.model_active", row.locale)
                }
                Tag {
                    objectName: "missingTag"
                    visible: !row.isDownloaded
                    tint: row.orange
                    text: Localizer.text("lab.model_missing", row.locale)
                }
                Tag {
                    objectName: "unavailableTag"
                    visible: row.isDownloaded && !row.canRun
                    tint: Theme.secondaryText
                    text: Localizer.text("lab.mlx_unavailable", row.locale)
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                spacing: 8
                Rectangle {
                    visible: row.formatChip !== ""
                    readonly property color tint: row.formatChip === "MLX" ? row.purple : ThemeColors.blue
                    implicitWidth: chip.implicitWidth + 8
                    implicitHeight: chip.implicitHeight + 2
                    radius: 3
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                    Label {
                        id: chip
                        anchors.centerIn: parent
                        text: row.formatChip
                        font.family: Theme.monospacedFamily
                        font.pixelSize: Theme.caption2
                        font.bold: true
                        color: parent.tint
                    }
                }
                Label {
                    text: row.activationId
                    font.family: Theme.monospacedFamily
                    font.pixelSize: Theme.caption1
                    color: Theme.tertiaryText
                }
                Label {
                    visible: row.sizeText !== ""
                    text: row.sizeText
                    font.pixelSize: Theme.caption1
                    color: Theme.secondaryText
                }
            }
        }
        Loader {
            active: row.isDownloaded && row.canRun
            sourceComponent: SwitchToggle {
                objectName: "activeSwitch"
                value: row.isActive
                onToggledTo: (on) => on ? row.activateRequested() : row.deactivateRequested()
            }
        }
        ToolButton {
            objectName: "deleteButton"
            contentItem: SymbolIcon {
                symbol: "trash"
                color: "#ff3b30"
                opacity: 0.6
            }
            ToolTip.visible: hovered
            ToolTip.text: Localizer.text("lab.delete_model_hint", row.locale)
            onClicked: row.deleteRequested()
        }
    }
}
