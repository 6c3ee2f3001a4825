import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The experimental card's body: structured output with the prompt in effect and an optional custom
// prompt, then typewriter output. Structured output works on the page model's copies; the
// typewriter switch reads and writes the setting itself.
ColumnLayout {
    id: section

    required property QtObject model
    property string locale

    readonly property color purple: "#af52de"
    readonly property color orange: "#ff9500"

    component IconTile: Rectangle {
        property string tileSymbol
        property color tint
        implicitWidth: 28
        implicitHeight: 28
        radius: 7
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        Layout.alignment: Qt.AlignTop
        SymbolIcon {
            anchors.centerIn: parent
            symbol: parent.tileSymbol
            pointSize: 13
            color: parent.tint
        }
    }

    component OptionText: ColumnLayout {
        id: option
        property string title
        property string description
        property alias toggle: toggleSlot.data
        spacing: 4
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Label {
                text: option.title
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                color: Theme.primaryText
                Layout.fillWidth: true
            }
            Item {
                id: toggleSlot
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
        Label {
            text: option.description
            font.pixelSize: Theme.caption1
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    spacing: 12
    Layout.fillWidth: true

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        IconTile {
            tileSymbol: "text.badge.star"
            tint: section.purple
        }
        OptionText {
            title: Localizer.text("lab.structured_output", section.locale)
            description: Localizer.text("lab.structured_output_desc", section.locale)
            toggle: SwitchToggle {
                objectName: "structuredOutputSwitch"
                value: section.model.structuredOutputEnabled
                onToggledTo: (on) => section.model.structuredOutputEnabled = on
            }
        }
    }

    ColumnLayout {
        objectName: "promptBlock"
        visible: section.model.structuredOutputEnabled
        spacing: 10
        Layout.fillWidth: true
        Layout.leftMargin: 50

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: "doc.text"
                    pointSize: Theme.caption1
                    color: section.purple
                    opacity: 0.8
                }
                Label {
                    text: Localizer.text("lab.structured_output_current_prompt", section.locale)
                    font.pixelSize: Theme.caption1
                    font.bold: true
                    color: Theme.secondaryText
                }
            }
            Label {
                objectName: "promptInEffect"
                Layout.fillWidth: true
                text: section.model.promptInEffect
                font.family: Theme.monospacedFamily
                font.pixelSize: Theme.caption2
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                maximumLineCount: section.model.structuredOutputUseCustom ? 100000 : 3
                elide: Text.ElideRight
                padding: 8
                background: Rectangle {
                    radius: 8
                    color: Theme.quaternaryFill
                }
            }
        }

        // The disclosure: opening it chooses the custom prompt, closing it the default one.
        AbstractButton {
            objectName: "customPromptDisclosure"
            checkable: true
            checked: section.model.structuredOutputUseCustom
            onToggled: {
                section.model.structuredOutputUseCustom = checked
                checked = Qt.binding(() => section.model.structuredOutputUseCustom)
            }
            contentItem: RowLayout {
                spacing: 6
                SymbolIcon {
                    symbol: section.model.structuredOutputUseCustom ? "chevron.down" : "chevron.right"
                    pointSize: Theme.caption1
                    color: section.purple
                }
                Label {
                    text: Localizer.text("lab.structured_output_custom", section.locale)
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Medium
                    color: section.purple
                }
            }
        }

        ColumnLayout {
            visible: section.model.structuredOutputUseCustom
            spacing: 8
            Layout.fillWidth: true
            Layout.topMargin: 6
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(200, Math.max(100, editor.implicitHeight))
                contentWidth: availableWidth  // the editor wraps to the view's width
                TextArea {
                    id: editor
                    objectName: "customPromptEditor"
                    text: section.model.structuredOutputPrompt
                    font.family: Theme.monospacedFamily
                    font.pixelSize: Theme.caption1
                    color: Theme.primaryText
                    wrapMode: TextEdit.Wrap
                    padding: 8
                    onTextChanged: if (text !== section.model.structuredOutputPrompt)
                                       section.model.structuredOutputPrompt = text
                    background: Rectangle {
                        radius: 8
                        color: Theme.quaternaryFill
                        border.width: 0.5
                        border.color: Qt.rgba(Theme.primaryText.r, Theme.primaryText.g, Theme.primaryText.b, 0.08)
                    }
                }
            }
            Label {
                text: Localizer.text("lab.structured_output_custom_hint", section.locale)
                font.pixelSize: Theme.caption2
                color: Theme.tertiaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        Rectangle {
            objectName: "backendWarning"
            visible: section.model.correctionDisabled
            Layout.fillWidth: true
            implicitHeight: warningRow.implicitHeight + 16
            radius: 8
            color: Qt.rgba(1, 0.58, 0, 0.08)
            RowLayout {
                id: warningRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6
                SymbolIcon {
                    symbol: "exclamationmark.triangle.fill"
                    pointSize: Theme.caption1
                    color: section.orange
                }
                Label {
                    text: Localizer.text("lab.structured_output_warning", section.locale)
                    font.pixelSize: Theme.caption1
                    color: section.orange
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
        opacity: 0.3
    }

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        IconTile {
            tileSymbol: "character.cursor.ibeam"
            tint: section.orange
        }
        OptionText {
            title: Localizer.text("lab.typewriter", section.locale)
            description: Localizer.text("lab.typewriter_desc", section.locale)
            toggle: SwitchToggle {
                objectName: "typewriterSwitch"
                value: Settings.typewriterOutputEnabled
                onToggledTo: (on) => Settings.typewriterOutputEnabled = on
            }
        }
    }
}
