import QtQuick
import QtQuick.Controls

// The shown page's actions in the window header, loaded only while a page offers some (the
// dashboard the app starts on offers none), with the controls library they are drawn with.
Row {
    property var actions: []
    spacing: 2
    Repeater {
        model: parent.actions
        ToolButton {
            required property var modelData
            action: modelData
            visible: modelData.enabled
            font.pixelSize: Theme.callout
            palette.buttonText: modelData.destructive === true ? Theme.colors.destructive : Theme.primaryText
        }
    }
}
