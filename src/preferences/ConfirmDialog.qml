import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// An in-window alert with a cancel and a destructive button, shown while `shown` holds. Closing it
// any other way (Escape, a click outside) counts as cancel.
Popup {
    id: dialog

    property bool shown: false
    property string title
    property string message
    property string cancelText
    property string confirmText
    property color destructiveColor: "#ff3b30"
    signal cancelled()
    signal confirmed()

    // Opened and closed from `shown`: a binding on `visible` would be lost at the first Escape.
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 300
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (shown) cancelled()

    background: Rectangle {
        radius: 12
        color: Theme.controlBackground
        border.width: 0.5
        border.color: Theme.separator
    }

    contentItem: ColumnLayout {
        spacing: 10
        Label {
            text: dialog.title
            font.pixelSize: Theme.headline
            font.bold: true
            color: Theme.primaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Label {
            visible: dialog.message !== ""
            text: dialog.message
            font.pixelSize: Theme.callout
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 6
            Button {
                objectName: "cancelButton"
                text: dialog.cancelText
                Layout.fillWidth: true
                onClicked: dialog.cancelled()
            }
            Button {
                objectName: "confirmButton"
                Layout.fillWidth: true
                onClicked: dialog.confirmed()
                background: Rectangle { radius: 6; color: dialog.destructiveColor }
                contentItem: Label {
                    text: dialog.confirmText
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                }
            }
        }
    }
}
