import QtQuick
import ParlendoAi.Services
import ParlendoAi.App

// The window header's update button: the download's progress, the restart text once downloaded,
// else the offered version. It only opens the update sheet.
BareButton {
    id: button
    required property QtObject dashboard
    readonly property string uiLocale: Localizer.locale
    readonly property color updateGreen: Qt.rgba(0.2, 0.78, 0.35, 1)
    readonly property color tint: dashboard.updateDownloaded ? updateGreen : ThemeColors.accent

    objectName: "updateButton"
    text: label.text
    implicitWidth: content.implicitWidth + 20
    implicitHeight: Math.max(24, content.implicitHeight + 8)
    onClicked: dashboard.openUpdateSheet()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.down ? 0.25 : 0.15)
    }
    Row {
        id: content
        anchors.centerIn: parent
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
            id: label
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
