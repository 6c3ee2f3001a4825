import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// The model menu at the leading end, the translate / stop button at the trailing end.
RowLayout {
    id: row
    required property var model
    required property TranslatorTheme theme
    spacing: 16

    AbstractButton {
        id: modelChip
        objectName: "modelChip"
        onClicked: {
            row.model.refreshModelMenu()
            modelMenu.popup(modelChip, 0, -modelMenu.implicitHeight - 4)
        }
        contentItem: Row {
            spacing: 6
            Rectangle {
                width: 5
                height: 5
                radius: 2.5
                anchors.verticalCenter: parent.verticalCenter
                color: row.model.isTranslating ? row.theme.accent : row.theme.primaryAt(0.25)
                scale: row.model.isTranslating ? 1.15 : 1.0
                SequentialAnimation on opacity {
                    running: row.model.isTranslating
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) parent.opacity = 1
                    NumberAnimation { to: 0.4; duration: 800; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 1.0; duration: 800; easing.type: Easing.InOutQuad }
                }
            }
            Text {
                text: row.model.modelId
                textFormat: Text.PlainText
                color: row.theme.secondary
                font.family: "monospace"
                font.pointSize: row.theme.caption2
                font.weight: Font.Medium
            }
            Text { text: "·"; color: row.theme.tertiary; font.pointSize: row.theme.caption2 }
            Text {
                text: row.model.texts.local
                color: row.theme.tertiary
                font.pointSize: row.theme.caption2
                font.weight: Font.Medium
            }
            SymbolIcon { symbol: row.theme.chevronDownSymbol; color: row.theme.tertiary; pointSize: 9; anchors.verticalCenter: parent.verticalCenter }
        }
        background: null
    }

    Menu {
        id: modelMenu
        objectName: "modelMenu"
        Instantiator {
            model: row.model.modelMenu
            delegate: MenuItem {
                required property var modelData
                text: modelData.name + (modelData.checked ? "   " + row.theme.checkmark : "")
                // Closed first: the choice makes the rows anew, and a removed row no longer
                // closes the menu it was chosen in.
                onTriggered: {
                    modelMenu.dismiss()
                    row.model.selectModel(modelData.id)
                }
            }
            onObjectAdded: (index, object) => modelMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => modelMenu.removeItem(object)
        }
        MenuItem {
            text: row.model.texts.modelNotReadyTitle
            enabled: false
            visible: row.model.modelMenu.length === 0
            height: visible ? implicitHeight : 0
        }
        MenuSeparator {}
        MenuItem {
            text: row.model.texts.goDownload
            onTriggered: row.model.goDownload()
        }
    }

    Item { Layout.fillWidth: true }

    AbstractButton {
        id: button
        objectName: "translateButton"
        enabled: row.model.isTranslating || row.model.canTranslate
        opacity: enabled ? 1.0 : 0.45
        leftPadding: 14
        rightPadding: 14
        topPadding: 8
        bottomPadding: 8
        onClicked: row.model.activateButton()
        contentItem: Row {
            spacing: 8
            SymbolIcon {
                visible: row.model.isTranslating
                symbol: row.theme.stopSymbol
                color: "white"
                pointSize: 11
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: row.model.isTranslating ? row.model.texts.stopButton : row.model.texts.translateButton
                color: "white"
                font.pointSize: row.theme.callout
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
            SymbolIcon {
                visible: !row.model.isTranslating
                symbol: row.theme.returnKeySymbol
                color: Qt.rgba(1, 1, 1, 0.75)
                pointSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            radius: height / 2
            color: row.model.isTranslating ? Qt.rgba(0.9, 0.28, 0.3, 0.85) : row.theme.accent
        }
    }
}
