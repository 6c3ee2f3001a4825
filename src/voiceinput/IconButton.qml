import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// A round symbol button of the composer's controls row; its help text is its accessible name.
AbstractButton {
    id: button
    property string symbol
    property color tint: Theme.colors.accent
    property string help

    implicitWidth: 28
    implicitHeight: 28
    opacity: enabled ? 1 : 0.4
    hoverEnabled: true
    Accessible.name: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 600

    background: Rectangle {
        radius: 14
        color: Qt.alpha(button.tint, 0.10)
        border.width: 0.5
        border.color: Qt.alpha(button.tint, 0.20)
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: button.symbol
            color: button.tint
            pointSize: 12
        }
    }
}
