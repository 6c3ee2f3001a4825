import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The what's-new sheet's content, 440 by 440. The shell closes its sheet on model.dismissRequested.
// theme: sizes and colours are literals until the shell's theme singleton replaces them.
Pane {
    id: sheet
    required property var model
    width: 440
    height: 440
    padding: 0
    readonly property color accent: "#007AFF"  // theme: ThemeColors.accent
    readonly property var fixedColors: ({
        "purple": Qt.rgba(0.686, 0.322, 0.871, 1),
        "blue": Qt.rgba(0, 0.478, 1, 1),
        "orange": Qt.rgba(1, 0.584, 0, 1),
        "green": Qt.rgba(0.204, 0.78, 0.349, 1)
    })

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: sheet.model.hasRelease

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            Layout.bottomMargin: 18
            spacing: 8
            Label { Layout.alignment: Qt.AlignHCenter; text: sheet.model.title; textFormat: Text.PlainText; font.pixelSize: 22; font.bold: true }
            Label { Layout.alignment: Qt.AlignHCenter; text: sheet.model.versionLine; textFormat: Text.PlainText; font.pixelSize: 13; color: "#8E8E93" }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 36
            Layout.rightMargin: 36
            spacing: 10
            Repeater {
                model: sheet.model
                Pane {
                    id: row
                    required property string icon
                    required property string iconColor
                    required property string title
                    required property string description
                    Layout.fillWidth: true
                    padding: 10
                    background: Rectangle { radius: 12; color: "#80FFFFFF"; border.width: 0.5; border.color: "#4DC6C6C8" }  // theme: material, border
                    RowLayout {
                        anchors.fill: parent
                        spacing: 14
                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 10
                            readonly property color tint: sheet.fixedColors[row.iconColor]
                            color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                            SymbolGlyph { anchors.centerIn: parent; symbol: row.icon; font.pixelSize: 18; font.weight: Font.DemiBold; color: parent.tint }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { Layout.fillWidth: true; text: row.title; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.Medium }
                            Label { Layout.fillWidth: true; text: row.description; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 11; color: "#8E8E93" }
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        Button {
            objectName: "continue"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 24
            highlighted: true
            text: sheet.model.continueText
            palette.highlight: sheet.accent
            onClicked: sheet.model.markShownAndDismiss()
        }
    }
}
