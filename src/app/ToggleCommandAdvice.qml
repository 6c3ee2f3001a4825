import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services

// Where the app has no hotkey of its own: what to do instead, the command to bind to a desktop
// shortcut, and a button that copies it. Lays out only; the texts, the command and whether the
// clipboard still holds it come from the roads model's row, the copy from its owner's copyCommand.
ColumnLayout {
    id: advice
    property string text
    property string command
    property bool copied
    property string uiLocale: Localizer.locale
    signal copyRequested()

    visible: command.length > 0
    spacing: 8
    Text {
        Layout.fillWidth: true
        text: advice.text
        wrapMode: Text.Wrap
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.caption1
        color: Theme.secondaryText
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: commandText.implicitHeight + 12
            radius: 6
            color: Theme.quaternaryFill
            border.width: 0.5
            border.color: Theme.separator
            Text {
                id: commandText
                objectName: "toggleCommand"
                x: 10
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                text: advice.command
                elide: Text.ElideRight
                font.family: Theme.monospacedFamily
                font.pixelSize: Theme.callout
                color: Theme.primaryText
            }
        }
        BareButton {
            id: copy
            objectName: "copyCommandButton"
            text: Localizer.text(advice.copied ? "desktop_session.command_copied" : "desktop_session.copy_command",
                                 advice.uiLocale)
            implicitWidth: copyRow.implicitWidth + 20
            implicitHeight: Math.max(24, copyRow.implicitHeight + 10)
            onClicked: advice.copyRequested()
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: ThemeColors.accent
                opacity: copy.down ? 0.8 : 1
            }
            Row {
                id: copyRow
                anchors.centerIn: parent
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: advice.copied ? "checkmark" : "doc.on.doc"
                    color: "white"
                    pointSize: Theme.caption1
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: copy.text
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.caption1
                    font.weight: Font.Medium
                    color: "white"
                }
            }
        }
    }
}
