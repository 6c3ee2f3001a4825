import QtQuick
import ParlendoAi.App
import ParlendoAi.VoiceInput

// The level meter: bars that swell with the audio level while active, grey and 4 high otherwise.
// The driver ticks at 30 Hz only while active and shown.
Item {
    id: bars
    property real rms: 0
    property bool isActive: false
    property color tint: Theme.colors.accent
    property int barCount: 7

    implicitWidth: row.implicitWidth
    implicitHeight: 18

    PulseBarsDriver {
        id: driver
        rms: bars.rms
        active: bars.isActive && bars.visible
        barCount: bars.barCount
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Repeater {
            model: bars.barCount
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: driver.heights[index] ?? 4
                radius: 1.5
                color: bars.isActive ? bars.tint : Qt.alpha(Theme.secondaryText, 0.4)
            }
        }
    }
}
