import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The storage sheet's drill-down: the correction models on disk, each with its formats, size and
// a delete button behind a confirmation.
ColumnLayout {
    id: page

    required property QtObject sheetModel
    readonly property QtObject list: sheetModel.models
    signal back()
    signal closeRequested()

    readonly property string uiLocale: Localizer.locale
    function tr(key) { return Localizer.text(key, page.uiLocale) }
    readonly property color systemRed: Theme.shade("#ff3b30", "#ff453a")
    readonly property color systemBlue: Theme.shade("#007aff", "#0a84ff")
    readonly property color systemOrange: Theme.shade("#ff9500", "#ff9f0a")
    readonly property color systemPurple: Theme.shade("#af52de", "#bf5af2")
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 0
    Component.onCompleted: list.appear()

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 20
        AbstractButton {
            objectName: "backButton"
            onClicked: page.back()
            contentItem: Row {
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.left"
                    color: Theme.colors.accent
                    pointSize: 13
                }
                Label {
                    text: page.tr("cache.back")
                    color: Theme.colors.accent
                    font.pixelSize: Theme.callout
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        Item { Layout.fillWidth: true }
        SheetCloseButton { onClicked: page.closeRequested() }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.bottomMargin: 12
        spacing: 10
        CategoryIcon { symbol: "text.magnifyingglass"; tint: page.systemPurple }
        ColumnLayout {
            spacing: 2
            Label {
                text: page.tr("cache.correctionModels")
                font.pixelSize: Theme.title3
                font.bold: true
                color: Theme.primaryText
            }
            Label {
                objectName: "totalSize"
                visible: page.sheetModel.drillDownSizeText !== ""
                text: page.sheetModel.drillDownSizeText
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
            }
        }
        Item { Layout.fillWidth: true }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

    ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            Item { implicitHeight: 12 }

            Column {
                objectName: "emptyState"
                visible: page.list.count === 0
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 40
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "tray"
                    color: Theme.tertiaryText
                    pointSize: 32
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.tr("cache.detail.no_models")
                    font.pixelSize: Theme.body
                    color: Theme.secondaryText
                }
            }

            Repeater {
                model: page.list
                delegate: Rectangle {
                    id: card
                    required property int index
                    required property string modelId
                    required property string name
                    required property string focusText
                    required property bool hasMlx
                    required property bool hasGguf
                    required property bool inUse
                    required property string sizeText

                    objectName: "modelCard_" + modelId
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    implicitHeight: cardRow.implicitHeight + 20
                    radius: 10
                    color: Theme.thinMaterial
                    border.width: 0.5
                    border.color: inUse ? page.withAlpha(Theme.colors.accent, 0.4) : page.withAlpha(Theme.colors.border, 0.4)

                    RowLayout {
                        id: cardRow
                        x: 14
                        width: card.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        ColumnLayout {
                            spacing: 3
                            RowLayout {
                                spacing: 6
                                Label {
                                    text: card.name
                                    font.pixelSize: Theme.body
                                    font.weight: Font.Medium
                                    color: Theme.primaryText
                                }
                                Badge {
                                    visible: card.inUse
                                    text: page.tr("cache.detail.in_use")
                                    tint: Theme.colors.accent
                                    fillOpacity: 0.15
                                    bold: true
                                }
                            }
                            RowLayout {
                                spacing: 8
                                Label {
                                    text: card.focusText
                                    font.pixelSize: Theme.caption2
                                    color: Theme.secondaryText
                                }
                                Badge { visible: card.hasMlx; text: "MLX"; tint: page.systemBlue; mono: true }
                                Badge { visible: card.hasGguf; text: "GGUF"; tint: page.systemOrange; mono: true }
                            }
                        }
                        Item { Layout.fillWidth: true }
                        Label {
                            visible: card.sizeText !== ""
                            text: card.sizeText
                            font.family: Theme.monospacedFamily
                            font.pixelSize: Theme.caption1
                            font.weight: Font.Medium
                            color: Theme.secondaryText
                        }
                        Button {
                            objectName: "deleteButton"
                            onClicked: page.list.requestDelete(card.index)
                            background: Rectangle { radius: 5; color: page.systemRed }
                            contentItem: Label {
                                text: page.tr("cache.detail.delete")
                                color: "white"
                                font.pixelSize: Theme.caption1
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
            Item { implicitHeight: 12 }
        }
    }

    ConfirmDialog {
        objectName: "deleteConfirmation"
        shown: page.list.showDeleteConfirmation
        title: page.tr("cache.detail.delete_confirm")
        message: page.list.deleteMessage
        cancelText: page.tr("cache.confirm_cancel")
        confirmText: page.tr("cache.detail.delete")
        destructiveColor: page.systemRed
        onCancelled: page.list.cancelDelete()
        onConfirmed: page.list.confirmDelete()
    }

    component Badge: Rectangle {
        property alias text: label.text
        property color tint
        property real fillOpacity: 0.1
        property bool bold: false
        property bool mono: false
        implicitWidth: label.implicitWidth + (mono ? 8 : 10)
        implicitHeight: label.implicitHeight + (mono ? 2 : 4)
        radius: height / 2
        color: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity)
        Label {
            id: label
            anchors.centerIn: parent
            color: parent.tint
            font.pixelSize: 9
            font.weight: parent.bold ? Font.Bold : Font.DemiBold
            font.family: parent.mono ? Theme.monospacedFamily : Qt.application.font.family
        }
    }
}
