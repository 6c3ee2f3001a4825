// The history page: the dictated texts by day, searchable, with copy, delete, export and
// clear-all. Lays out and binds only; the state and every action are HistoryView's.
//
// Needs from its creator: `history` (HistoryView), and the app's services and theme in its engine
// (ParlendoAi.Services, ParlendoAi.App).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

Page {
    id: page

    required property QtObject history

    readonly property string uiLocale: Localizer.locale
    readonly property QtObject entries: history.entries

    // The window header's items: the shell places headerActions in its own header (and sets
    // showsOwnHeader false); on its own the page shows them in a header bar.
    property bool showsOwnHeader: true
    readonly property var headerActions: [exportAction, clearAllAction]
    readonly property Action exportAction: Action {
        text: Localizer.text("history.export", page.uiLocale)
        enabled: page.history.hasEntries
        onTriggered: page.history.exportHistory(page.uiLocale)
    }
    readonly property Action clearAllAction: Action {
        readonly property bool destructive: true
        text: Localizer.text("history.clear_all", page.uiLocale)
        enabled: page.history.hasEntries
        onTriggered: page.history.requestClearAll()
    }

    title: Localizer.text("sidebar.history", page.uiLocale)
    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.text: Theme.primaryText
    palette.buttonText: Theme.primaryText
    palette.base: Theme.windowBackground
    background: Rectangle { color: Theme.windowBackground }
    onVisibleChanged: if (visible) entries.refreshToday()

    header: ToolBar {
        visible: page.showsOwnHeader
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            Label {
                text: page.title
                font.pixelSize: Theme.title3
                font.weight: Font.DemiBold
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "exportButton"
                action: page.exportAction
                visible: page.history.hasEntries
            }
            ToolButton {
                objectName: "clearAllButton"
                action: page.clearAllAction
                visible: page.history.hasEntries
                palette.buttonText: Theme.colors.destructive
            }
        }
    }

    // The store is empty.
    ColumnLayout {
        objectName: "emptyState"
        visible: !page.history.hasEntries
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 420)
        spacing: 14
        SymbolIcon {
            symbol: "clock.arrow.circlepath"
            pointSize: 44
            color: Theme.colors.accent
            opacity: 0.4
            Layout.alignment: Qt.AlignHCenter
        }
        ColumnLayout {
            spacing: 5
            Layout.fillWidth: true
            Label {
                text: Localizer.text("history.empty_title", page.uiLocale)
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
                opacity: 0.7
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Label {
                objectName: "emptyHint"
                text: page.history.emptyHint(page.uiLocale)
                font.pixelSize: Theme.body
                opacity: 0.5
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }
    }

    ColumnLayout {
        visible: page.history.hasEntries
        anchors.fill: parent
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 11
            Layout.bottomMargin: 11
            SymbolIcon {
                symbol: "magnifyingglass"
                pointSize: 13
                color: Theme.secondaryText
            }
            TextField {
                id: searchField
                objectName: "searchField"
                placeholderText: Localizer.text("history.search_placeholder", page.uiLocale)
                // At 4.5:1 on the page in either appearance, as the field's own text.
                placeholderTextColor: Theme.dark ? Theme.secondaryText : Qt.rgba(0.24, 0.24, 0.26, 0.75)
                color: Theme.primaryText
                background: null
                font.pixelSize: Theme.body
                Layout.fillWidth: true
                onTextEdited: page.entries.searchText = text
            }
            ToolButton {
                objectName: "clearSearchButton"
                visible: searchField.text.length > 0
                flat: true
                contentItem: SymbolIcon { symbol: "xmark.circle.fill"; pointSize: 13; color: Theme.tertiaryText }
                onClicked: {
                    searchField.clear()
                    page.entries.searchText = ""
                }
            }
        }

        Rectangle {
            color: Theme.separator
            Layout.fillWidth: true
            Layout.preferredHeight: 1
        }

        // Entries, but none matches the search.
        Item {
            objectName: "noResults"
            visible: page.entries.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: 10
                SymbolIcon {
                    symbol: "magnifyingglass"
                    pointSize: 32
                    color: Theme.tertiaryText
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Label {
                    objectName: "noResultsTitle"
                    text: Localizer.text("history.no_results", page.uiLocale)
                    font.pixelSize: Theme.body
                    font.weight: Font.Medium
                    opacity: 0.7
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Label {
                    text: Localizer.text("history.try_other_keywords", page.uiLocale)
                    font.pixelSize: Theme.callout
                    opacity: 0.5
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
        }

        ListView {
            id: list
            objectName: "historyList"
            visible: page.entries.count > 0
            model: page.entries
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: 16
            Layout.fillWidth: true
            Layout.fillHeight: true

            section.property: "day"
            section.criteria: ViewSection.FullString
            section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
            section.delegate: Rectangle {
                id: sectionHeader
                required property string section
                width: ListView.view.width
                height: sectionRow.implicitHeight + 26
                color: Theme.windowBackground
                RowLayout {
                    id: sectionRow
                    spacing: 6
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    anchors.bottomMargin: 6
                    Label {
                        text: page.entries.sectionTitle(sectionHeader.section, page.uiLocale)
                        font.pixelSize: Theme.callout
                        font.weight: Font.DemiBold
                        opacity: 0.7
                    }
                    Rectangle {
                        radius: height / 2
                        color: Theme.quaternaryFill
                        implicitWidth: countLabel.implicitWidth + 10
                        implicitHeight: countLabel.implicitHeight + 4
                        Label {
                            id: countLabel
                            anchors.centerIn: parent
                            text: {
                                page.entries.revision  // re-read when rows come and go
                                return page.entries.sectionCount(sectionHeader.section)
                            }
                            font.pixelSize: Theme.caption1
                            font.weight: Font.Bold
                            opacity: 0.5
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            delegate: Item {
                id: row
                required property string entryId
                required property string text
                required property string timeText
                required property int characterCount
                required property bool copied
                readonly property bool hovered: hover.hovered

                width: ListView.view.width
                implicitHeight: rowLayout.implicitHeight + 22

                HoverHandler { id: hover }
                Rectangle {
                    anchors.fill: parent
                    color: Theme.colors.border
                    opacity: row.hovered ? 0.18 : 0
                    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
                }
                RowLayout {
                    id: rowLayout
                    spacing: 12
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 11
                    anchors.bottomMargin: 11
                    Rectangle {
                        radius: 2
                        color: Theme.colors.accent
                        opacity: row.hovered ? 0.7 : 0.25
                        Layout.preferredWidth: 3
                        Layout.fillHeight: true
                        Layout.topMargin: 2
                        Layout.bottomMargin: 2
                    }
                    ColumnLayout {
                        spacing: 5
                        Layout.fillWidth: true
                        Label {
                            text: row.text
                            font.pixelSize: Theme.body
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            spacing: 8
                            Label {
                                text: row.timeText
                                font.pixelSize: Theme.subheadline
                                font.family: Theme.monospacedFamily
                                opacity: 0.5
                            }
                            Label {
                                text: "\u00B7"
                                font.pixelSize: Theme.subheadline
                                opacity: 0.3
                            }
                            Label {
                                text: page.history.characterCountText(row.characterCount, page.uiLocale)
                                font.pixelSize: Theme.caption1
                                font.weight: Font.Medium
                                opacity: 0.3
                            }
                        }
                    }
                    Row {
                        spacing: 4
                        visible: row.hovered
                        Layout.alignment: Qt.AlignTop
                        ToolButton {
                            objectName: "copyButton"
                            width: 28
                            height: 28
                            contentItem: SymbolIcon {
                                symbol: row.copied ? "checkmark" : "doc.on.doc"
                                pointSize: 14
                                color: row.copied ? Theme.colors.teal : Theme.secondaryText
                            }
                            ToolTip.visible: hovered
                            ToolTip.text: Localizer.text("history.copy", page.uiLocale)
                            onClicked: page.history.copyEntry(row.entryId)
                        }
                        ToolButton {
                            objectName: "deleteButton"
                            width: 28
                            height: 28
                            contentItem: SymbolIcon { symbol: "trash"; pointSize: 14; color: Theme.colors.destructive }
                            ToolTip.visible: hovered
                            ToolTip.text: Localizer.text("history.delete", page.uiLocale)
                            onClicked: page.history.deleteEntry(row.entryId)
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: clearConfirmation
        objectName: "clearConfirmation"
        visible: page.history.clearConfirmationShown
        // Centred in the window; a width of its own, so the wrapped message cannot feed back into it.
        parent: Overlay.overlay
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        width: Math.min(page.width - 80, 408)
        modal: true
        title: Localizer.text("history.clear_confirm_title", page.uiLocale)
        // The style's title bar loops through the dialog's implicit height: a title of a fixed height.
        header: Item {
            implicitHeight: clearTitle.implicitHeight
            Label {
                id: clearTitle
                width: parent.width
                text: clearConfirmation.title
                elide: Label.ElideRight
                font.bold: true
                padding: 12
                bottomPadding: 0
            }
        }
        onClosed: page.history.cancelClearAll()
        Label {
            objectName: "clearConfirmationMessage"
            // The count is read here so that the text follows each request, not the first one.
            text: page.history.clearConfirmationCount >= 0 ? page.history.clearConfirmationMessage(page.uiLocale) : ""
            wrapMode: Text.WordWrap
            width: clearConfirmation.availableWidth
        }
        footer: DialogButtonBox {
            Button {
                text: Localizer.text("history.clear_confirm_cancel", page.uiLocale)
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                text: Localizer.text("history.clear_confirm_clear", page.uiLocale)
                palette.buttonText: Theme.colors.destructive
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: page.history.confirmClearAll()
            }
        }
    }

    Dialog {
        objectName: "exportFailed"
        visible: page.history.exportError !== ""
        anchors.centerIn: parent
        modal: true
        title: Localizer.text("history.export_failed_title", page.uiLocale)
        onClosed: page.history.dismissExportError()
        Label {
            text: page.history.exportError
            wrapMode: Text.WordWrap
            width: Math.min(page.width - 120, 360)
        }
        // Declared, not standardButtons: Qt 6.4 crashes when the page goes with a dialog whose
        // buttons it made itself.
        footer: DialogButtonBox {
            Button {
                text: Localizer.text("common.close", page.uiLocale)
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
