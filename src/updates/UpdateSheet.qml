import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// The update sheet's content: 380 wide, as tall as its content. The shell hosts it in its sheet
// window and closes that window on model.dismissRequested.
Rectangle {
    id: sheet
    required property var model
    // Downloaded shows a fixed green, a failure the theme's red; every other phase the accent.
    readonly property color badgeColor: model.badgeTone === "green" ? Qt.rgba(0.2, 0.78, 0.35, 1)
                                       : model.badgeTone === "red" ? Theme.colors.destructive
                                       : Theme.colors.accent
    width: 380
    implicitHeight: column.implicitHeight
    color: Theme.windowBackground

    ColumnLayout {
        id: column
        width: sheet.width
        spacing: 0

        PhaseBadge {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 28
            symbol: sheet.model.headerSymbol
            tint: sheet.badgeColor
        }

        Text {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: sheet.model.title
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            font.family: Theme.roundedFamily
            color: Theme.primaryText
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            spacing: 8
            Text {
                text: sheet.model.currentVersion
                textFormat: Text.PlainText
                font.pixelSize: Theme.callout
                font.family: Theme.monospacedFamily
                color: Theme.secondaryText
            }
            SymbolIcon { symbol: "arrow.right"; color: Theme.tertiaryText; pointSize: 10 }
            VersionBadge {
                objectName: "versionBadge"
                text: sheet.model.versionBadge
                pixelSize: Theme.callout
                horizontalPadding: 8
                verticalPadding: 3
            }
        }

        Rectangle {
            objectName: "notes"
            visible: sheet.model.showNotes
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            implicitHeight: notesColumn.implicitHeight + 28
            radius: 10
            color: Theme.quaternaryFill
            ColumnLayout {
                id: notesColumn
                anchors.fill: parent
                anchors.margins: 14
                spacing: 8
                Text {
                    text: sheet.model.notesHeader
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.callout
                    font.weight: Font.DemiBold
                    color: Theme.secondaryText
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(notesText.implicitHeight, 120)
                    padding: 0
                    contentHeight: notesText.implicitHeight
                    ScrollBar.vertical.policy: notesText.implicitHeight > 120 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    TextEdit {
                        id: notesText
                        objectName: "notesText"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        // Rich text takes its link colour from a style sheet only.
                        text: "<style>a { color: " + Theme.colors.link + "; }</style>" + sheet.model.notesHtml
                        font.pixelSize: Theme.body
                        color: Theme.primaryText
                        selectionColor: Theme.colors.accentSoft
                        selectedTextColor: Theme.primaryText
                        onLinkActivated: link => sheet.model.openLink(link)
                    }
                }
            }
        }

        UpdateStatusRows {
            Layout.fillWidth: true
            model: sheet.model
        }

        Item { implicitHeight: 24 }

        UpdateButtons {
            model: sheet.model
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
        }
    }
}
