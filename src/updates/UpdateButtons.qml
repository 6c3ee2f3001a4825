import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The phase's buttons, row by row, as the view model lists them.
// theme: colours and sizes below are literals until the shell's theme singleton replaces them.
ColumnLayout {
    id: buttons
    required property var model
    property color accent: "#007AFF"  // theme: ThemeColors.accent
    spacing: 10

    Repeater {
        model: buttons.model.buttonRows
        RowLayout {
            id: row
            required property var modelData
            // Boxed buttons share the full width; a text button sits centred.
            Layout.fillWidth: modelData.length > 0 && modelData[0].role !== "text"
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Repeater {
                model: row.modelData
                Button {
                    id: button
                    required property var modelData
                    objectName: "action-" + modelData.action
                    readonly property bool boxed: modelData.role !== "text"
                    readonly property bool filled: modelData.role === "accent" || modelData.role === "retry"
                    Layout.fillWidth: boxed
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    padding: boxed ? (modelData.role === "accent" ? 11 : 9) : 0
                    contentItem: Item {
                        implicitWidth: label.implicitWidth
                        implicitHeight: label.implicitHeight
                    Row {
                        id: label
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolGlyph {
                            symbol: button.modelData.symbol
                            visible: text !== ""
                            color: button.filled ? "white" : palette.buttonText
                            font.pixelSize: 15
                        }
                        Label {
                            text: button.modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: button.modelData.role === "accent" ? 14 : 13
                            font.weight: button.modelData.role === "accent" ? Font.DemiBold : Font.Medium
                            color: button.filled ? "white" : (button.modelData.role === "browser" ? palette.text : "#8E8E93")
                        }
                    }
                    }
                    background: Rectangle {
                        visible: button.boxed
                        radius: button.modelData.role === "accent" ? 10 : 8
                        color: button.filled ? buttons.accent : "#33787880"  // theme: quaternary fill
                    }
                    onClicked: buttons.model.trigger(modelData.action)
                }
            }
        }
    }
}
