import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// The phase's buttons, row by row, as the view model lists them. Roles: "accent" (large, filled
// with the accent colour), "retry" (filled), "quiet" and "browser" (boxed in a quaternary fill,
// `boxStrength` of it), "text" (the label alone).
ColumnLayout {
    id: buttons
    required property var model
    property real boxStrength: 0.5
    spacing: 10
    // A row of one text button alone must still centre across the whole width.
    Layout.maximumWidth: Number.POSITIVE_INFINITY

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
                BareButton {
                    id: button
                    required property var modelData
                    objectName: "action-" + modelData.action
                    readonly property string role: modelData.role
                    readonly property bool boxed: role !== "text"
                    readonly property bool filled: role === "accent" || role === "retry"
                    readonly property real verticalPadding: role === "accent" ? 11 : (boxed ? 9 : 0)
                    readonly property color foreground: filled ? "white"
                                                        : role === "browser" ? Theme.primaryText : Theme.secondaryText
                    text: modelData.text
                    // Boxed buttons side by side share the row, each keeping room for its label (the
                    // browser label runs long in French).
                    Layout.fillWidth: boxed
                    Layout.minimumWidth: implicitWidth
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: label.implicitWidth + (boxed ? 24 : 0)
                    implicitHeight: label.implicitHeight + 2 * verticalPadding
                    opacity: down ? 0.75 : (hovered ? 0.9 : 1)
                    onClicked: buttons.model.trigger(modelData.action)

                    Rectangle {
                        anchors.fill: parent
                        visible: button.boxed
                        radius: button.role === "accent" ? 10 : 8
                        color: button.filled ? Theme.colors.accent
                                             : Qt.rgba(Theme.quaternaryFill.r, Theme.quaternaryFill.g,
                                                       Theme.quaternaryFill.b,
                                                       Math.min(1, Theme.quaternaryFill.a * 2 * buttons.boxStrength))
                    }
                    Row {
                        id: label
                        anchors.centerIn: parent
                        spacing: button.role === "retry" ? 4 : 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: button.modelData.symbol !== ""
                            symbol: button.modelData.symbol
                            color: button.foreground
                            pointSize: button.role === "accent" ? 15 : Theme.body
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: button.modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: button.role === "accent" ? 14 : Theme.body
                            font.weight: button.role === "accent" ? Font.DemiBold : Font.Medium
                            color: button.foreground
                        }
                    }
                }
            }
        }
    }
}
