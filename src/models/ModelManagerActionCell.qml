import QtQuick
import QtQuick.Controls
import ParlendoAi.Services
import ParlendoAi.App

// A model's action: "download" (a small filled button), "delete" (a plain red one) or "none".
Item {
    id: cell
    property string action: "none"
    readonly property string uiLocale: Localizer.locale
    signal downloadRequested()
    signal deleteRequested()

    implicitWidth: 72
    implicitHeight: 20

    Button {
        objectName: "downloadButton"
        visible: cell.action === "download"
        anchors.centerIn: parent
        padding: 0
        leftPadding: 8
        rightPadding: 8
        implicitHeight: 18
        text: Localizer.text("models.download", cell.uiLocale)
        font.pixelSize: Theme.caption2
        palette.buttonText: "white"
        background: Rectangle { radius: 5; color: parent.down ? Qt.darker(ThemeColors.accent, 1.15) : ThemeColors.accent }
        contentItem: Text {
            text: parent.text
            font: parent.font
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: cell.downloadRequested()
    }
    Button {
        objectName: "deleteButton"
        visible: cell.action === "delete"
        anchors.centerIn: parent
        flat: true
        padding: 2
        text: Localizer.text("models.delete", cell.uiLocale)
        font.pixelSize: Theme.caption2
        background: Item {}
        contentItem: Text {
            text: parent.text
            font: parent.font
            color: ThemeColors.destructive
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: cell.deleteRequested()
    }
}
