import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App
import ParlendoAi.Onboarding

// The open-source notices sheet's content (520 × 480): one collapsible row per component with its
// licence badge; expanded, its copyright line, the licence text (selectable) and a link to its
// repository. Every row starts collapsed. The close button asks the presenter to dismiss it.
Rectangle {
    id: sheet
    signal dismissRequested()

    implicitWidth: 520
    implicitHeight: 480
    width: 520
    height: 480
    color: Theme.windowBackground

    OpenSourceNoticesModel { id: notices }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Text {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: Localizer.text("settings.open_source_licenses", Localizer.locale)
                elide: Text.ElideRight
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.title3
                font.weight: Font.Bold
                color: Theme.primaryText
            }
            ToolButton {
                objectName: "closeButton"
                Accessible.name: Localizer.text("notices.close", Localizer.locale)
                background: Item {}
                contentItem: SymbolIcon { symbol: "xmark.circle.fill"; color: Theme.tertiaryText; pointSize: 18 }
                onClicked: sheet.dismissRequested()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }
        ListView {
            id: list
            objectName: "noticesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 1
            topMargin: 8
            bottomMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            model: notices
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOff }
            // Rows keep their expanded state while they scroll out of view.
            cacheBuffer: 100000
            delegate: NoticeRow { width: list.width }
        }
    }

    component NoticeRow: Item {
        id: row
        required property int index
        required property string name
        required property string linkLabel
        required property string copyright
        required property string badge
        required property string licenseText
        property bool expanded: false

        objectName: "notice_" + name
        implicitHeight: rowContent.implicitHeight + 20

        ColumnLayout {
            id: rowContent
            x: 20
            y: 10
            width: row.width - 40
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                TapHandler { onTapped: row.expanded = !row.expanded }
                SymbolIcon {
                    symbol: "chevron.right"
                    color: Theme.secondaryText
                    pointSize: 10
                    rotation: row.expanded ? 90 : 0
                }
                Text {
                    Layout.fillWidth: true
                    text: row.name
                    elide: Text.ElideRight
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                    color: Theme.primaryText
                }
                Rectangle {
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: Theme.quaternaryFill
                    Text {
                        id: badgeText
                        objectName: "badge"
                        anchors.centerIn: parent
                        text: row.badge
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption2
                        font.weight: Font.DemiBold
                        color: Theme.secondaryText
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                visible: row.expanded
                spacing: 8
                Text {
                    objectName: "copyright"
                    Layout.fillWidth: true
                    text: row.copyright
                    wrapMode: Text.WordWrap
                    font.family: Theme.monospacedFamily
                    font.pixelSize: Theme.caption1
                    color: Theme.secondaryText
                }
                TextEdit {
                    objectName: "licenseText"
                    Layout.fillWidth: true
                    text: row.licenseText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WordWrap
                    font.family: Theme.monospacedFamily
                    font.pixelSize: Theme.caption2
                    color: Theme.tertiaryText
                    selectionColor: Theme.colors.accent
                }
                RowLayout {
                    objectName: "link"
                    spacing: 4
                    SymbolIcon { symbol: "arrow.up.right"; color: "#0a84ff"; pointSize: 9 }
                    Text {
                        objectName: "linkLabel"
                        text: row.linkLabel
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption2
                        color: "#0a84ff"
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: notices.openLink(row.index) }
                }
            }
        }
    }
}
