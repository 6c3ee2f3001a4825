import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// Covers the main window's content while a mandatory update is offered; nothing closes it. Set
// `covered` to the content beneath: it is disabled while the overlay stands, so neither pointer
// nor keyboard focus reaches it.
FocusScope {
    id: overlay
    required property var model
    property Item covered: null
    property bool appear: false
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
        objectName: "cover"
        anchors.fill: parent
        color: Qt.rgba(Theme.windowBackground.r, Theme.windowBackground.g, Theme.windowBackground.b, 0.85)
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

    Item {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: 360
        height: column.implicitHeight
        focus: true
        opacity: overlay.appear ? 1 : 0
        scale: overlay.appear ? 1 : 0.9
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 400; easing.type: Easing.OutBack } }

        // A soft shadow below the card.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: 20
            color: Qt.rgba(Theme.colors.shadow.r, Theme.colors.shadow.g, Theme.colors.shadow.b, 0.10)
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.controlBackground
            border.width: 1
            border.color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.15)
        }

        ColumnLayout {
            id: column
            width: card.width
            spacing: 0

            PhaseBadge {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 32
                symbol: overlay.model.headerSymbol
                outer: 80
                inner: 56
                pointSize: 32
            }
            Text {
                objectName: "title"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                text: overlay.model.title
                textFormat: Text.PlainText
                font.pixelSize: Theme.title1
                font.bold: true
                font.family: Theme.roundedFamily
                color: Theme.primaryText
            }
            VersionBadge {
                objectName: "versionBadge"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: overlay.model.versionBadge
                pixelSize: 14
                horizontalPadding: 12
                verticalPadding: 4
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 16
                text: overlay.model.description
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.15
                font.pixelSize: Theme.body
                color: Theme.secondaryText
            }
            UpdateStatusRows {
                Layout.fillWidth: true
                model: overlay.model
                percentColor: Theme.tertiaryText
                sideMargin: 32
                topMargin: 16
            }
            Rectangle {
                objectName: "notes"
                visible: overlay.model.showNotes
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 12
                implicitHeight: Math.min(overlayNotes.implicitHeight, 80) + 24
                radius: 8
                color: Qt.rgba(Theme.quaternaryFill.r, Theme.quaternaryFill.g, Theme.quaternaryFill.b,
                               Math.min(1, Theme.quaternaryFill.a * 2))
                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 12
                    padding: 0
                    contentHeight: overlayNotes.implicitHeight
                    ScrollBar.vertical.policy: overlayNotes.implicitHeight > 80 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    Text {
                        id: overlayNotes
                        width: parent.width
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        // Rich text takes its link colour from a style sheet only.
                        text: "<style>a { color: " + Theme.colors.link + "; }</style>" + overlay.model.notesHtml
                        lineHeight: 1.15
                        font.pixelSize: Theme.callout
                        color: Theme.secondaryText
                        onLinkActivated: link => overlay.model.openLink(link)
                    }
                }
            }
            UpdateButtons {
                model: overlay.model
                boxStrength: 1
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 24
                Layout.bottomMargin: 28
            }
        }
    }
}
