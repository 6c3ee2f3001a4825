import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Covers the main window's content while a mandatory update is offered; nothing closes it. Set
// `covered` to the content beneath: it is disabled while the overlay stands, so neither pointer
// nor keyboard focus reaches it.
// theme: sizes and colours are literals until the shell's theme singleton replaces them.
FocusScope {
    id: overlay
    required property var model
    property Item covered: null
    property bool appear: false
    readonly property color accent: "#007AFF"  // theme: ThemeColors.accent
    anchors.fill: parent
    focus: true
    Component.onCompleted: appear = true

    Binding {
        target: overlay.covered
        property: "enabled"
        value: false
        when: overlay.covered !== null
    }

    Rectangle {
        anchors.fill: parent
        color: "#E6F2F2F7"  // theme: ultra-thin material
        opacity: overlay.appear ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
    }
    // Pointer input aimed at the content beneath lands here and does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Pane {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: 360
        padding: 0
        focus: true
        opacity: overlay.appear ? 1 : 0
        scale: overlay.appear ? 1 : 0.9
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 400; easing.type: Easing.OutBack } }
        background: Rectangle {
            radius: 20
            color: "#F2F2F7"  // theme: regular material
            border.width: 1
            border.color: Qt.rgba(0, 0.48, 1, 0.15)  // theme: accent at 0.15
        }

        ColumnLayout {
            width: card.width
            spacing: 0

            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 32
                implicitWidth: 80
                implicitHeight: 80
                Rectangle { anchors.centerIn: parent; width: 80; height: 80; radius: 40; color: overlay.accent; opacity: 0.12 }
                Rectangle { anchors.centerIn: parent; width: 56; height: 56; radius: 28; color: overlay.accent; opacity: 0.2 }
                SymbolGlyph { anchors.centerIn: parent; symbol: overlay.model.headerSymbol; color: overlay.accent; font.pixelSize: 32 }
            }
            Label {
                objectName: "title"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                text: overlay.model.title
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: overlay.model.versionBadge
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: "white"
                leftPadding: 12; rightPadding: 12; topPadding: 4; bottomPadding: 4
                background: Rectangle { radius: height / 2; color: overlay.accent }
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 16
                text: overlay.model.description
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: "#8E8E93"
            }
            ColumnLayout {
                visible: overlay.model.phase === "downloading"
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 16
                spacing: 8
                ProgressBar { Layout.fillWidth: true; from: 0; to: 1; value: overlay.model.progress }
                RowLayout {
                    Label { text: overlay.model.progressLabel; textFormat: Text.PlainText; font.pixelSize: 12; color: "#8E8E93" }
                    Item { Layout.fillWidth: true }
                    Label { text: overlay.model.percentText; textFormat: Text.PlainText; font.pixelSize: 12; font.family: "monospace"; color: "#C7C7CC" }
                }
            }
            RowLayout {
                visible: overlay.model.phase === "installing"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                spacing: 8
                BusyIndicator { running: parent.visible; implicitWidth: 20; implicitHeight: 20 }
                Label { text: overlay.model.installingText; textFormat: Text.PlainText; font.pixelSize: 13; color: "#8E8E93" }
            }
            RowLayout {
                visible: overlay.model.phase === "failed"
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 16
                spacing: 6
                SymbolGlyph { symbol: "exclamationmark.triangle.fill"; font.pixelSize: 12; color: "#FF3B30" }
                Label {
                    objectName: "failureMessage"
                    Layout.fillWidth: true
                    text: overlay.model.failureMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: "#FF3B30"
                }
            }
            Pane {
                visible: overlay.model.showNotes
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 12
                padding: 12
                background: Rectangle { radius: 8; color: "#33787880" }  // theme: quaternary fill
                ScrollView {
                    anchors.fill: parent
                    implicitHeight: Math.min(overlayNotes.implicitHeight, 80)
                    Text {
                        id: overlayNotes
                        width: parent.width
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        text: overlay.model.notesHtml
                        font.pixelSize: 12
                        color: "#8E8E93"
                        onLinkActivated: link => overlay.model.openLink(link)
                    }
                }
            }
            UpdateButtons {
                model: overlay.model
                accent: overlay.accent
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 24
                Layout.bottomMargin: 28
            }
        }
    }
}
