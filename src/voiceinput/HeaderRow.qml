import QtQuick
import QtQuick.Layouts
import ParlendoAi.App
import ParlendoAi.Services

// The page's header: the pulsing status dot and label, a hairline, and the state chip.
RowLayout {
    id: header
    required property var model
    spacing: 12

    RowLayout {
        spacing: 8
        StatusDot {
            objectName: "statusDot"
            color: header.model.stateColor
            pulsing: header.model.isSessionActive
        }
        Text {
            text: Localizer.text("voice_input.sandbox_label", Localizer.locale).toUpperCase()
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.footnote
            font.weight: Font.DemiBold
            font.letterSpacing: 1.4
            color: Theme.secondaryText
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Qt.alpha(Theme.secondaryText, 0.18)
    }
    Rectangle {
        objectName: "stateChip"
        Accessible.role: Accessible.StaticText
        Accessible.name: chipText.text
        implicitWidth: chipText.implicitWidth + 18
        implicitHeight: chipText.implicitHeight + 6
        radius: height / 2
        color: Qt.alpha(header.model.stateColor, 0.12)
        Text {
            id: chipText
            anchors.centerIn: parent
            text: header.model.stateChipText
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.caption1
            font.weight: Font.Medium
            color: header.model.stateColor
        }
    }
}
