import QtQuick
import QtQuick.Controls
import ParlendoAi.Services
import ParlendoAi.App

// The window header's update button: the download's progress, the restart text once downloaded,
// else the offered version. It only opens the update sheet.
Button {
    id: button
    required property QtObject dashboard
    readonly property string uiLocale: Localizer.locale
    readonly property color updateGreen: Qt.rgba(0.2, 0.78, 0.35, 1)
    readonly property color tint: dashboard.updateDownloaded ? updateGreen : ThemeColors.accent

    objectName: "updateButton"
    padding: 4
    leftPadding: 10
    rightPadding: 10
    onClicked: dashboard.openUpdateSheet()

    background: Rectangle {
        implicitHeight: 24
        radius: 6
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.down ? 0.25 : 0.15)
    }
    contentItem: Row {
        spacing: 5
        ProgressRing {
            visible: button.dashboard.updateLabelKind === "progress"
            anchors.verticalCenter: parent.verticalCenter
            progress: button.dashboard.updateProgress
            color: button.tint
        }
        SymbolIcon {
            visible: button.dashboard.updateLabelKind !== "progress"
            anchors.verticalCenter: parent.verticalCenter
            symbol: button.dashboard.updateLabelKind === "restart" ? "checkmark.circle.fill" : "arrow.down.circle.fill"
            color: button.tint
            pointSize: 12
        }
        Text {
            objectName: "updateLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: {
                switch (button.dashboard.updateLabelKind) {
                case "progress": return button.dashboard.updatePercentText
                case "restart": return Localizer.text("update.restart", button.uiLocale)
                }
                return button.dashboard.updateVersionText(button.uiLocale)
            }
            font.pixelSize: button.dashboard.updateLabelKind === "progress" ? 11 : 12
            font.weight: Font.Medium
            font.family: button.dashboard.updateLabelKind === "progress" ? Theme.monospacedFamily : Theme.roundedFamily
            color: button.tint
        }
    }

    // A small circular progress indicator.
    component ProgressRing: Canvas {
        property real progress
        property color color
        width: 14; height: 14
        onProgressChanged: requestPaint()
        onColorChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 2
            ctx.strokeStyle = Qt.rgba(color.r, color.g, color.b, 0.25)
            ctx.beginPath(); ctx.arc(7, 7, 5.5, 0, 2 * Math.PI); ctx.stroke()
            ctx.strokeStyle = color
            ctx.beginPath(); ctx.arc(7, 7, 5.5, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * progress); ctx.stroke()
        }
    }
}
