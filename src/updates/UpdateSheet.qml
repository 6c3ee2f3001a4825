import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The update sheet's content: 380 wide, as tall as its content. The shell hosts it in its sheet
// window and closes that window on model.dismissRequested.
// theme: sizes and colours are literals until the shell's theme singleton replaces them.
Pane {
    id: sheet
    required property var model
    readonly property color accent: "#007AFF"  // theme: ThemeColors.accent
    readonly property color badgeColor: model.badgeTone === "green" ? Qt.rgba(0.2, 0.78, 0.35, 1)
                                       : model.badgeTone === "red" ? "#FF3B30" : accent
    width: 380
    padding: 0
    background: Rectangle { color: "#F2F2F7" }  // theme: regular material

    ColumnLayout {
        width: sheet.width
        spacing: 0

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            implicitWidth: 72
            implicitHeight: 72
            Rectangle { anchors.centerIn: parent; width: 72; height: 72; radius: 36; color: sheet.badgeColor; opacity: 0.12 }
            Rectangle { anchors.centerIn: parent; width: 52; height: 52; radius: 26; color: sheet.badgeColor; opacity: 0.2 }
            SymbolGlyph { anchors.centerIn: parent; symbol: sheet.model.headerSymbol; color: sheet.badgeColor; font.pixelSize: 26 }
        }

        Label {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: sheet.model.title
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            spacing: 8
            Label { text: sheet.model.currentVersion; textFormat: Text.PlainText; font.pixelSize: 12; font.family: "monospace"; color: "#8E8E93" }
            SymbolGlyph { symbol: "arrow.right"; font.pixelSize: 10; color: "#C7C7CC" }
            Label {
                objectName: "versionBadge"
                text: sheet.model.versionBadge
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: "white"
                leftPadding: 8; rightPadding: 8; topPadding: 3; bottomPadding: 3
                background: Rectangle { radius: height / 2; color: sheet.accent }
            }
        }

        Pane {
            objectName: "notes"
            visible: sheet.model.showNotes
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            padding: 14
            background: Rectangle { radius: 10; color: "#26787880" }  // theme: quaternary at 0.3
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                Label { text: sheet.model.notesHeader; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: "#8E8E93" }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(notesText.implicitHeight, 120)
                    ScrollBar.vertical.policy: notesText.implicitHeight > 120 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    TextEdit {
                        id: notesText
                        objectName: "notesText"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        text: sheet.model.notesHtml
                        font.pixelSize: 13
                        onLinkActivated: link => sheet.model.openLink(link)
                    }
                }
            }
        }

        ColumnLayout {
            visible: sheet.model.phase === "downloading"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            spacing: 8
            ProgressBar { Layout.fillWidth: true; from: 0; to: 1; value: sheet.model.progress }
            RowLayout {
                Label { text: sheet.model.progressLabel; textFormat: Text.PlainText; font.pixelSize: 12; color: "#8E8E93" }
                Item { Layout.fillWidth: true }
                Label { objectName: "percent"; text: sheet.model.percentText; textFormat: Text.PlainText; font.pixelSize: 12; font.family: "monospace"; color: "#8E8E93" }
            }
        }

        RowLayout {
            visible: sheet.model.phase === "installing"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            spacing: 8
            BusyIndicator { running: parent.visible; implicitWidth: 20; implicitHeight: 20 }
            Label { text: sheet.model.installingText; textFormat: Text.PlainText; font.pixelSize: 13; color: "#8E8E93" }
        }

        RowLayout {
            visible: sheet.model.phase === "failed"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            spacing: 6
            SymbolGlyph { symbol: "exclamationmark.triangle.fill"; font.pixelSize: 12; color: "#FF3B30" }
            Label {
                objectName: "failureMessage"
                Layout.fillWidth: true
                text: sheet.model.failureMessage
                textFormat: Text.PlainText  // a server's HTML error body stays text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "#FF3B30"
            }
        }

        Item { implicitHeight: 24 }

        UpdateButtons {
            model: sheet.model
            accent: sheet.accent
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
        }
    }
}
