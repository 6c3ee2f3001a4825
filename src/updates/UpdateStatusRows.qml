import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// What the phase adds under the version: the download's bar and whole percentage, the installing
// row with its spinner, or the failure in red (two lines at most). `percentColor` differs between
// the sheet (secondary) and the overlay (tertiary).
ColumnLayout {
    id: rows
    required property var model
    property color percentColor: Theme.secondaryText
    property real sideMargin: 24
    property real topMargin: 20
    spacing: 0
    // The installing row alone must still centre across the whole width.
    Layout.maximumWidth: Number.POSITIVE_INFINITY

    ColumnLayout {
        objectName: "progressBlock"
        visible: rows.model.phase === "downloading"
        Layout.fillWidth: true
        Layout.leftMargin: rows.sideMargin
        Layout.rightMargin: rows.sideMargin
        Layout.topMargin: rows.topMargin
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 6
            radius: 3
            color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.5)
            Rectangle {
                width: parent.width * Math.min(1, Math.max(0, rows.model.progress))
                height: parent.height
                radius: 3
                color: Theme.colors.accent
            }
        }
        RowLayout {
            Text {
                text: rows.model.progressLabel
                textFormat: Text.PlainText
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "percent"
                text: rows.model.percentText
                textFormat: Text.PlainText
                font.pixelSize: Theme.callout
                font.weight: Font.Medium
                font.family: Theme.monospacedFamily
                color: rows.percentColor
            }
        }
    }

    RowLayout {
        objectName: "installingRow"
        visible: rows.model.phase === "installing"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: rows.topMargin
        spacing: 8
        SymbolIcon {
            symbol: "arrow.clockwise"
            color: Theme.secondaryText
            pointSize: 12
            RotationAnimation on rotation {
                running: parent.visible
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
        Text {
            text: rows.model.installingText
            textFormat: Text.PlainText
            font.pixelSize: Theme.body
            color: Theme.secondaryText
        }
    }

    RowLayout {
        visible: rows.model.phase === "failed"
        Layout.fillWidth: true
        Layout.leftMargin: rows.sideMargin
        Layout.rightMargin: rows.sideMargin
        Layout.topMargin: 16
        spacing: 6
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle.fill"
            color: Theme.colors.destructive
            pointSize: Theme.callout
        }
        Text {
            objectName: "failureMessage"
            Layout.fillWidth: true
            text: rows.model.failureMessage
            textFormat: Text.PlainText  // a server's HTML error body stays text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.callout
            color: Theme.colors.destructive
        }
    }
}
