import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A running download: its bar, whole percentage, status text and Cancel. `spinsAtZero` shows a
// spinner until the first progress arrives.
ModelManagerPanel {
    id: box
    required property QtObject group
    property bool spinsAtZero: false
    readonly property string uiLocale: Localizer.locale
    readonly property bool determinate: !spinsAtZero || (group.progress > 0 && group.progress <= 1)
    signal cancelRequested()

    radius: 10
    implicitHeight: row.implicitHeight + 14

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8
        // Determinate: the share done; before the first progress, a segment sweeping the track.
        ProgressBar {
            id: bar
            objectName: "progressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: box.group.progress
            indeterminate: !box.determinate
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b, 0.35)
            }
            contentItem: Item {
                implicitHeight: 6
                clip: true
                Rectangle {
                    visible: box.determinate
                    width: parent.width * Math.min(1, Math.max(0, box.group.progress))
                    height: parent.height
                    radius: 3
                    color: ThemeColors.accent
                }
                Rectangle {
                    id: sweep
                    visible: !box.determinate
                    width: parent.width * 0.25
                    height: parent.height
                    radius: 3
                    color: ThemeColors.accent
                    NumberAnimation on x {
                        running: sweep.visible && box.visible
                        from: -sweep.width
                        to: bar.availableWidth
                        duration: 1200
                        loops: Animation.Infinite
                    }
                }
            }
        }
        Text {
            objectName: "percentText"
            visible: box.determinate
            text: box.group.percent + "%"
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
        }
        Text {
            objectName: "statusText"
            visible: box.group.status.length > 0
            text: box.group.status
            font.pixelSize: Theme.caption2
            color: Theme.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.maximumWidth: 260
        }
        Button {
            objectName: "cancelButton"
            flat: true
            padding: 2
            text: Localizer.text("models.cancel", box.uiLocale)
            font.pixelSize: Theme.caption2
            background: Item {}
            contentItem: Text {
                text: parent.text
                font: parent.font
                color: ThemeColors.destructive
            }
            onClicked: box.cancelRequested()
        }
    }
}
