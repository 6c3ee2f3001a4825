// The storage sheet's content: the category list with sizes, selection and clearing, or the
// correction models' drill-down. Lays out and binds only; the state is StorageSheetModel's.
//
// Needs from its creator: `model` (StorageSheetModel) and a `dismissRequested` handler.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

Item {
    id: sheet

    required property QtObject model
    signal dismissRequested()

    readonly property string uiLocale: Localizer.locale
    function tr(key) { return Localizer.text(key, sheet.uiLocale) }
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
    // The desktop's named green and red, in the sheet's appearance.
    readonly property color systemGreen: Theme.shade("#34c759", "#30d158")
    readonly property color systemRed: Theme.shade("#ff3b30", "#ff453a")

    implicitWidth: 520
    implicitHeight: 560
    Component.onCompleted: model.appear()

    Rectangle { anchors.fill: parent; color: Theme.windowBackground }

    // Main page.
    ColumnLayout {
        anchors.fill: parent
        visible: sheet.model.drillDownCategory === ""
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            ColumnLayout {
                spacing: 4
                Label {
                    text: sheet.tr("cache.title")
                    font.pixelSize: Theme.title2
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    text: sheet.tr("cache.subtitle")
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            SheetCloseButton { onClicked: sheet.dismissRequested() }
        }
        Divider {}

        ScrollView {
            id: rowsScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            ColumnLayout {
                width: rowsScroll.availableWidth
                spacing: 8
                Item { implicitHeight: 12 }
                Repeater {
                    model: sheet.model
                    delegate: CategoryRow {
                        required property int index
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        Layout.rightMargin: 20
                        onClicked: sheet.model.activate(index)
                    }
                }
                Item { implicitHeight: 12 }
            }
        }
        Divider {}

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.preferredHeight: 32
            spacing: 12
            Label {
                objectName: "selectAllButton"
                text: sheet.tr(sheet.model.allSelected ? "cache.deselect_all" : "cache.select_all")
                color: Theme.colors.accent
                font.pixelSize: Theme.callout
                TapHandler { onTapped: sheet.model.toggleSelectAll() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            Label {
                objectName: "failureNotice"
                visible: sheet.model.failureText !== ""
                text: sheet.model.failureText
                color: Theme.colors.failure
                font.pixelSize: Theme.callout
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Item { Layout.fillWidth: true; visible: sheet.model.failureText === "" }

            Row {
                id: banner
                objectName: "completionBanner"
                spacing: 6
                visible: opacity > 0.01
                opacity: sheet.model.clearCompleted ? 1 : 0
                scale: sheet.model.clearCompleted ? 1 : 0.00001
                Behavior on opacity { SpringAnimation { spring: 3.95; damping: 0.5; epsilon: 0.001 } }
                Behavior on scale { SpringAnimation { spring: 3.95; damping: 0.5; epsilon: 0.001 } }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark.circle.fill"
                    color: sheet.systemGreen
                    pointSize: 13
                }
                Label {
                    text: sheet.tr("cache.clear_completed")
                    color: sheet.systemGreen
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                }
            }
            Button {
                objectName: "clearButton"
                visible: !sheet.model.clearCompleted
                enabled: sheet.model.canClear
                onClicked: sheet.model.requestClear()
                background: Rectangle {
                    radius: 6
                    color: parent.enabled ? sheet.systemRed : sheet.withAlpha(sheet.systemRed, 0.35)
                }
                contentItem: Row {
                    spacing: 6
                    BusyIndicator {
                        visible: sheet.model.isClearing
                        running: visible
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: sheet.tr("cache.clear_selected")
                        color: "white"
                        font.pixelSize: Theme.callout
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }

    // Drill-down page, made afresh each time it is shown.
    Loader {
        anchors.fill: parent
        active: sheet.model.drillDownCategory !== ""
        sourceComponent: CorrectionModelsPage {
            sheetModel: sheet.model
            onBack: sheet.model.closeDrillDown()
            onCloseRequested: sheet.dismissRequested()
        }
    }

    ConfirmDialog {
        objectName: "clearConfirmation"
        shown: sheet.model.showConfirmation
        title: sheet.tr("cache.confirm_title")
        message: sheet.tr("cache.confirm_message")
        cancelText: sheet.tr("cache.confirm_cancel")
        confirmText: sheet.tr("cache.confirm_clear")
        destructiveColor: sheet.systemRed
        onCancelled: sheet.model.cancelClear()
        onConfirmed: sheet.model.confirmClear()
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }
}
