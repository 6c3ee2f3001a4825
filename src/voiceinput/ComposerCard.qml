import QtQuick
import QtQuick.Layouts
import ParlendoAi.App
import ParlendoAi.Services

// The composer card: its title and character count, the composer with its placeholder and
// activity line, and the controls row (level meter, status, start/stop, clear, copy, key cap).
Item {
    id: card
    objectName: "composerCard"
    required property var model
    readonly property color stateColor: model.stateColor

    implicitHeight: column.implicitHeight

    // The card's shadow, soft steps instead of a blur the software renderer cannot draw.
    Repeater {
        model: 2
        Rectangle {
            required property int index
            anchors.fill: body
            anchors.margins: -index * 8
            anchors.topMargin: 12 - index * 8
            anchors.bottomMargin: -12 - index * 8
            radius: 22 + index * 8
            color: Qt.alpha(Theme.colors.shadow, 0.10 / 2)
        }
    }

    Rectangle {
        id: body
        anchors.fill: parent
        radius: 22
        color: Theme.regularMaterial
        border.width: 0.6
        border.color: Qt.alpha(Theme.colors.border, 0.55)
    }

    ColumnLayout {
        id: column
        objectName: "composerColumn"
        width: parent.width
        spacing: 0

        // Title, subtitle and the character count.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 26
            Layout.rightMargin: 26
            Layout.topMargin: 22
            Layout.bottomMargin: 16
            spacing: 14
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Text {
                    text: Localizer.text("voice_input.composer_title", Localizer.locale)
                    font.family: Theme.serifFamily
                    font.pixelSize: Theme.title3
                    font.weight: Font.DemiBold
                    color: Qt.alpha(Theme.primaryText, 0.9)
                }
                Text {
                    Layout.fillWidth: true
                    text: Localizer.text("voice_input.composer_subtitle", Localizer.locale)
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.footnote
                    color: Theme.tertiaryText
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 12 - 14
                implicitWidth: countText.implicitWidth + 18
                implicitHeight: countText.implicitHeight + 6
                radius: height / 2
                color: Qt.alpha(Theme.secondaryText, 0.08)
                Text {
                    id: countText
                    objectName: "charCount"
                    anchors.centerIn: parent
                    text: card.model.charCountText
                    font.family: Theme.monospacedFamily
                    font.pixelSize: Theme.caption1
                    color: Theme.secondaryText
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator; opacity: 0.35 }

        // The composer area: a click anywhere in it asks the composer for the focus.
        Item {
            id: area
            Layout.fillWidth: true
            Layout.preferredHeight: 260 + 28

            TapHandler { onTapped: card.model.focusComposer() }

            ComposerTextView {
                id: composer
                objectName: "composer"
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                anchors.topMargin: 14
                anchors.bottomMargin: 14
                text: card.model.composedText
                focusCookie: card.model.composerFocusCookie
                caretColor: card.stateColor
                onEdited: text => card.model.composedText = text
            }

            // The placeholder lets clicks through to the composer.
            Column {
                objectName: "placeholder"
                x: 26
                y: 22
                width: area.width - 52
                spacing: 10
                opacity: card.model.composedText.length === 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
                Text {
                    width: parent.width
                    text: Localizer.text("voice_input.placeholder_line1", Localizer.locale)
                    wrapMode: Text.Wrap
                    font.family: Theme.serifFamily
                    font.pixelSize: 18
                    color: Theme.tertiaryText
                }
                // The key cap follows the hint, on a line of its own where the composer is narrow.
                Flow {
                    width: parent.width
                    spacing: 8
                    Text {
                        width: Math.min(implicitWidth, parent.width)
                        height: Math.max(implicitHeight, hintKey.height)
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        text: card.model.placeholderHint
                        font.family: Theme.serifFamily
                        font.pixelSize: 15
                        color: Qt.alpha(Theme.tertiaryText, 0.6)
                    }
                    KeycapChip {
                        id: hintKey
                        label: card.model.keyLabel
                        isPressed: card.model.isSessionActive
                        tint: card.stateColor
                        scale: 0.88
                    }
                }
            }

            // The activity line along the bottom while interim text arrives.
            ShimmerLine {
                objectName: "activityLine"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 26
                anchors.rightMargin: 26
                anchors.bottomMargin: 6
                height: 2
                tint: card.stateColor
                visible: card.model.showsActivityLine
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.separator; opacity: 0.35 }

        // The controls row.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 14
            // The status gives way (cut at its end) where the card is narrow.
            RowLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 12
                PulseBars {
                    objectName: "pulseBars"
                    Layout.preferredWidth: 58
                    Layout.preferredHeight: 18
                    rms: card.model.audioRms
                    isActive: card.model.isRecording
                    tint: card.stateColor
                    barCount: 7
                }
                Text {
                    objectName: "statusLabel"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    elide: Text.ElideRight
                    text: card.model.statusLabel
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Medium
                    color: card.model.isSessionActive ? card.stateColor : Theme.secondaryText
                }
            }
            RowLayout {
                spacing: 10
                IconButton {
                    objectName: "primaryButton"
                    symbol: card.model.isSessionActive ? "stop.fill" : "mic.fill"
                    tint: card.model.isSessionActive ? Theme.colors.destructive : Theme.colors.accent
                    help: card.model.isSessionActive ? Localizer.text("voice_input.stop", Localizer.locale)
                                                     : Localizer.text("voice_input.start", Localizer.locale)
                    onClicked: card.model.toggleSession()
                }
                IconButton {
                    objectName: "clearButton"
                    symbol: "arrow.uturn.backward"
                    tint: Theme.colors.muted
                    help: Localizer.text("voice_input.clear", Localizer.locale)
                    enabled: card.model.composedText.length > 0
                    onClicked: card.model.clearComposer()
                }
                IconButton {
                    objectName: "copyButton"
                    symbol: card.model.copiedFeedback ? "checkmark" : "doc.on.doc"
                    tint: card.model.copiedFeedback ? Theme.colors.teal : Theme.colors.accent
                    help: Localizer.text("voice_input.tap_to_copy", Localizer.locale)
                    enabled: card.model.composedText.length > 0
                    onClicked: card.model.copyComposedText()
                }
                KeycapChip {
                    label: card.model.keyLabel
                    isPressed: card.model.isSessionActive
                    tint: card.stateColor
                }
            }
        }
    }

    // The ruler over the card's top edge.
    Item {
        objectName: "tickRuler"
        x: 26
        y: -3
        width: card.width - 52
        height: 6
        Repeater {
            model: card.model.tickPositions(parent.width)
            Rectangle {
                required property real modelData
                x: modelData
                width: 1
                height: 6
                color: Qt.alpha(Theme.colors.border, 0.45)
            }
        }
    }
}
