import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App
import ParlendoAi.Services
import ParlendoAi.VoiceInput

// The debug log: the session's last lines, oldest first, selectable, with copy-all and a button
// that empties the clipboard. Lays out and binds only; DebugLogPageModel holds the rows.
Item {
    id: page
    required property var mainModel
    readonly property alias model: logModel
    readonly property string title: Localizer.text("debug.title", Localizer.locale)

    DebugLogPageModel {
        id: logModel
        services: PageServices
        log: page.mainModel.debugLog
        countFormat: Localizer.text("debug.record_count", Localizer.locale)
    }

    Rectangle { anchors.fill: parent; color: Theme.windowBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 28
            Layout.bottomMargin: 16
            ColumnLayout {
                spacing: 4
                Text {
                    text: page.title
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.largeTitle
                    font.bold: true
                    color: Theme.primaryText
                }
                RowLayout {
                    spacing: 8
                    Text {
                        objectName: "countText"
                        text: logModel.countText
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.subheadline
                        color: Theme.secondaryText
                    }
                    Text {
                        text: Localizer.text("debug.local_only_notice", Localizer.locale)
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption1
                        color: Qt.alpha(Theme.colors.destructive, 0.6)
                    }
                }
            }
            Item { Layout.fillWidth: true }
            LabelButton {
                objectName: "copyAllButton"
                symbol: "doc.on.doc"
                text: Localizer.text("debug.copy_all", Localizer.locale)
                onClicked: logModel.copyAllLogs()
            }
            LabelButton {
                objectName: "clearButton"
                symbol: "trash"
                tint: Theme.colors.destructive
                text: Localizer.text("debug.clear", Localizer.locale)
                onClicked: logModel.clearPasteboard()
            }
        }

        // The empty state.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: logModel.count === 0
            Column {
                anchors.centerIn: parent
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "terminal"
                    color: Qt.alpha(Theme.primaryText, 0.18)
                    pointSize: 32
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Localizer.text("debug.empty", Localizer.locale)
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.subheadline
                    color: Theme.tertiaryText
                }
            }
        }

        // The lines, framed.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.bottomMargin: 28
            visible: logModel.count > 0
            radius: 12
            color: Theme.thinMaterial
            border.width: 0.5
            border.color: Theme.separator

            ListView {
                id: lines
                objectName: "logList"
                anchors.fill: parent
                anchors.margins: 1
                topMargin: 8
                bottomMargin: 8
                spacing: 1
                clip: true
                model: logModel
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: TextEdit {
                    required property string line
                    width: ListView.view.width
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 2
                    bottomPadding: 2
                    text: line
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.NoWrap
                    font.family: Theme.monospacedFamily
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }

                Connections {
                    target: logModel
                    function onFollowNewest() { lines.positionViewAtIndex(lines.count - 1, ListView.End) }
                }
            }
        }
    }
}
