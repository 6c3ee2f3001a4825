import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// The translator's one view, in the floating panel (card, header with pin and close, Escape
// closes) or as the main window's page (large title, hotkey menu, panes filling the page).
Item {
    id: view
    required property var model
    readonly property bool floating: model.floating
    property TranslatorTheme theme: TranslatorTheme {}
    property alias input: panes.input

    implicitWidth: 480
    implicitHeight: floating ? column.implicitHeight : 640
    // The menus highlight in the theme's accent, as every menu of the app does.
    palette.highlight: view.theme.accent
    palette.highlightedText: "white"

    // ---- floating: a card on the window background
    Rectangle {
        objectName: "card"
        visible: view.floating
        anchors.fill: parent
        radius: 16
        color: view.theme.windowBackground
        border.width: 0.5
        border.color: view.theme.primaryAt(0.1)
    }
    // Dragging the card's background moves the window.
    DragHandler {
        enabled: view.floating
        target: null
        onActiveChanged: if (active && view.Window.window) view.Window.window.startSystemMove()
    }
    Shortcut {
        enabled: view.floating
        sequence: "Escape"
        onActivated: view.model.close()
    }
    // Ctrl-Return is the translate/stop button wherever the keyboard is in the view: a shortcut
    // where no item takes the key, and the key itself where a text item passes it up unused.
    function pressButton() {
        if (model.isTranslating || model.canTranslate)
            model.activateButton()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: view.pressButton()
    }
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
            view.pressButton()
            event.accepted = true
        }
    }

    // One column for both styles; embedded, it scrolls inside the page.
    Flickable {
        id: scroller
        anchors.fill: parent
        interactive: !view.floating
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: !view.floating

        ColumnLayout {
            id: column
            readonly property int inset: view.floating ? 18 : 28
            width: scroller.width
            height: view.floating ? view.height : Math.max(implicitHeight, scroller.height)
            spacing: view.floating ? 0 : 24

            // -- floating header: title · local, pin, close
            RowLayout {
                objectName: "floatingHeader"
                visible: view.floating
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 10
                Text {
                    text: view.model.texts.title
                    color: view.theme.primary
                    font.pointSize: view.theme.headline
                    font.weight: Font.DemiBold
                }
                Text { text: "·"; color: view.theme.tertiary; font.pointSize: view.theme.caption }
                Text {
                    text: view.model.texts.local
                    color: view.theme.tertiary
                    font.pointSize: view.theme.caption2
                    font.weight: Font.Medium
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    objectName: "pinButton"
                    implicitWidth: 22
                    implicitHeight: 22
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: view.model.texts.pin
                    onClicked: view.model.togglePin()
                    background: null
                    contentItem: SymbolIcon {
                        objectName: "pinSymbol"
                        symbol: view.model.pinned ? view.theme.pinSymbol : view.theme.unpinnedSymbol
                        color: view.model.pinned ? view.theme.accent : view.theme.secondary
                        pointSize: 11
                    }
                }
                AbstractButton {
                    objectName: "closeButton"
                    implicitWidth: 22
                    implicitHeight: 22
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: view.model.texts.close
                    onClicked: view.model.close()
                    background: null
                    contentItem: SymbolIcon {
                        symbol: view.theme.xmarkSymbol
                        color: view.theme.secondary
                        pointSize: 11
                    }
                }
            }

            // -- page header: large title, hotkey menu, subtitle
            ColumnLayout {
                objectName: "pageHeader"
                visible: !view.floating
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 28
                spacing: 6
                RowLayout {
                    spacing: 16
                    Text {
                        text: view.model.texts.title
                        color: view.theme.primary
                        font.pointSize: view.theme.largeTitle
                        font.weight: Font.Bold
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                    TranslatorChip {
                        objectName: "hotkeyChip"
                        theme: view.theme
                        text: view.model.hotkeyLabel
                        leadingSymbol: view.theme.keyboardSymbol
                        chipHorizontalPadding: 10
                        chipVerticalPadding: 5
                        menu: Menu {
                            Repeater {
                                model: view.model.hotkeys
                                MenuItem {
                                    required property var modelData
                                    text: modelData.label + (modelData.checked ? "   " + view.theme.checkmark : "")
                                    // Closed first, as the model menu is: the choice makes the rows anew.
                                    onTriggered: {
                                        menu.dismiss()
                                        view.model.selectHotkey(modelData.value)
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: view.model.texts.pageSubtitle
                    color: view.theme.secondary
                    font.pointSize: view.theme.subheadline
                }
            }

            TranslatorPanes {
                id: panes
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: column.inset
                Layout.rightMargin: column.inset
                Layout.bottomMargin: view.floating ? 10 : 0
                model: view.model
                theme: view.theme
            }

            TranslatorActionRow {
                Layout.fillWidth: true
                Layout.leftMargin: column.inset
                Layout.rightMargin: column.inset
                Layout.topMargin: view.floating ? 12 : 0
                Layout.bottomMargin: view.floating ? 12 : 28
                model: view.model
                theme: view.theme
            }
        }
    }

    // The frameless panel's edges and corners hand a drag to the window manager's resize.
    Repeater {
        model: view.floating ? [Qt.LeftEdge, Qt.RightEdge, Qt.TopEdge, Qt.BottomEdge,
                                Qt.TopEdge | Qt.LeftEdge, Qt.TopEdge | Qt.RightEdge,
                                Qt.BottomEdge | Qt.LeftEdge, Qt.BottomEdge | Qt.RightEdge] : []
        delegate: TranslatorResizeEdge {
            required property int modelData
            edges: modelData
        }
    }
}
