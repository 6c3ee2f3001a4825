import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// The source pane, the language bar with the swap button, and the target pane. Floating, the
// panes are as tall as their text within bounds, so the panel grows with the translation;
// embedded, they fill the page.
ColumnLayout {
    id: panes
    required property var model
    required property TranslatorTheme theme
    property alias input: input
    readonly property bool floating: model.floating
    readonly property real paneChrome: 24 + 6 + 20 + 32 + 4  // header, box padding, footer, pane padding
    spacing: 0

    // ---- source pane
    ColumnLayout {
        objectName: "sourcePane"
        spacing: 0
        Layout.fillWidth: true
        Layout.fillHeight: !panes.floating
        Layout.minimumHeight: panes.floating ? 120 : 200
        Layout.maximumHeight: panes.floating ? 320 : Number.POSITIVE_INFINITY
        Layout.preferredHeight: panes.floating ? Math.min(320, Math.max(120, input.naturalHeight + panes.paneChrome)) : 200

        RowLayout {
            Layout.bottomMargin: 6
            spacing: 10
            Label {
                text: panes.model.texts.labelSource
                color: panes.theme.secondary
                font.pointSize: panes.theme.subheadline
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            TranslatorChip {
                objectName: "sourceChip"
                theme: panes.theme
                text: panes.model.sourceLabel
                menu: Menu {
                    Repeater {
                        model: panes.model.sourceLanguages
                        MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: panes.model.selectSource(modelData.value)
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: panes.theme.primaryAt(0.04)
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 0
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    TranslatorInput {
                        id: input
                        anchors.fill: parent
                        model: panes.model
                        theme: panes.theme
                    }
                    Text {
                        visible: panes.model.inputText.length === 0
                        text: panes.model.texts.inputPlaceholder
                        color: panes.theme.tertiary
                        font.pointSize: panes.theme.body
                    }
                }
                RowLayout {
                    Layout.topMargin: 10
                    Layout.minimumHeight: 22
                    Text {
                        objectName: "inputCount"
                        text: panes.model.inputCountLabel
                        color: panes.theme.tertiary
                        font.pointSize: panes.theme.caption2
                        font.weight: Font.Medium
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }

    // ---- language bar
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        spacing: 10
        Rectangle { Layout.fillWidth: true; height: 0.5; color: panes.theme.primaryAt(0.1) }
        AbstractButton {
            id: swapButton
            objectName: "swapButton"
            enabled: panes.model.canSwap
            hoverEnabled: true
            implicitWidth: 32
            implicitHeight: 32
            ToolTip.visible: hovered
            ToolTip.text: panes.model.texts.swap
            onClicked: panes.model.swapLanguages()
            background: Rectangle {
                radius: 16
                color: swapButton.enabled ? panes.theme.accentAt(swapButton.hovered ? 0.18 : 0.1) : panes.theme.primaryAt(0.05)
                border.width: 0.75
                border.color: swapButton.enabled ? panes.theme.accentAt(swapButton.hovered ? 0.55 : 0.35) : panes.theme.primaryAt(0.15)
            }
            contentItem: SymbolIcon {
                symbol: panes.theme.swapSymbol
                color: swapButton.enabled ? panes.theme.accent : panes.theme.tertiary
                pointSize: 13
                scale: swapButton.enabled && swapButton.hovered ? 1.1 : 1.0
                Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 0.5; color: panes.theme.primaryAt(0.1) }
    }

    // ---- target pane
    ColumnLayout {
        objectName: "targetPane"
        spacing: 0
        Layout.fillWidth: true
        Layout.fillHeight: !panes.floating
        Layout.minimumHeight: panes.floating ? 100 : 240
        Layout.maximumHeight: panes.floating ? 360 : Number.POSITIVE_INFINITY
        Layout.preferredHeight: panes.floating ? Math.min(360, Math.max(100, targetContent.naturalHeight + panes.paneChrome)) : 240

        RowLayout {
            Layout.bottomMargin: 6
            spacing: 10
            Label {
                text: panes.model.texts.labelTarget
                color: panes.theme.secondary
                font.pointSize: panes.theme.subheadline
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            TranslatorChip {
                objectName: "targetChip"
                theme: panes.theme
                text: panes.model.targetLabel
                menu: Menu {
                    Repeater {
                        model: panes.model.targetLanguages
                        MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: panes.model.selectTarget(modelData.value)
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: panes.theme.primaryAt(0.04)
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 0
                Item {
                    id: targetContent
                    objectName: "targetContent"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    readonly property string shows: panes.model.isTranslating && panes.model.outputText.length === 0 ? "skeleton"
                        : panes.model.errorKind !== "" ? "error"
                        : panes.model.outputText.length > 0 ? "output" : "placeholder"
                    readonly property real naturalHeight: shows === "skeleton" ? 3 * 12 + 2 * 14 + 20
                        : shows === "error" ? errorCard.implicitHeight + 20
                        : shows === "output" ? Math.max(panes.model.outputTextHeight + 4, 40)
                        : 40

                    Column {
                        visible: targetContent.shows === "skeleton"
                        x: 5
                        y: 10
                        width: parent.width - 10
                        spacing: 14
                        Repeater {
                            model: 3
                            Rectangle {
                                required property int index
                                width: index === 2 ? Math.min(140, parent.width) : parent.width
                                height: 12
                                radius: 6
                                color: panes.theme.primaryAt(0.06)
                                SequentialAnimation on opacity {
                                    running: targetContent.shows === "skeleton"
                                    loops: Animation.Infinite
                                    PauseAnimation { duration: index * 150 }
                                    NumberAnimation { from: 0.6; to: 1.0; duration: 1200; easing.type: Easing.InOutSine }
                                    NumberAnimation { from: 1.0; to: 0.6; duration: 1200; easing.type: Easing.InOutSine }
                                }
                            }
                        }
                    }
                    TranslatorErrorCard {
                        id: errorCard
                        visible: targetContent.shows === "error"
                        x: 5
                        y: 10
                        width: parent.width - 10
                        model: panes.model
                        theme: panes.theme
                    }
                    Flickable {
                        visible: targetContent.shows === "output"
                        anchors.fill: parent
                        contentWidth: width
                        contentHeight: output.implicitHeight
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        TextEdit {
                            id: output
                            objectName: "translatorOutput"
                            // A screen reader reads the translation as a read-only text.
                            Accessible.role: Accessible.EditableText
                            Accessible.readOnly: true
                            width: parent.width - 4
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: panes.model.outputText
                            color: panes.theme.primary
                            font.pointSize: panes.theme.body
                            onContentHeightChanged: panes.model.setMeasuredOutputHeight(contentHeight)
                        }
                        Rectangle {  // the streaming cursor, right after the text
                            objectName: "streamingCursor"
                            visible: panes.model.isTranslating
                            width: 2
                            height: 18
                            radius: 1
                            color: panes.theme.accent
                            // Read again whenever the text or its layout changes.
                            readonly property rect end: output.contentWidth >= 0 && output.contentHeight >= 0
                                ? output.positionToRectangle(output.length) : Qt.rect(0, 0, 0, 0)
                            x: end.x + 1
                            y: end.y + (end.height - height) / 2
                            SequentialAnimation on opacity {
                                running: panes.model.isTranslating
                                loops: Animation.Infinite
                                NumberAnimation { from: 1.0; to: 0.15; duration: 550; easing.type: Easing.InOutQuad }
                                NumberAnimation { from: 0.15; to: 1.0; duration: 550; easing.type: Easing.InOutQuad }
                            }
                        }
                    }
                    Text {
                        visible: targetContent.shows === "placeholder"
                        text: panes.model.texts.outputPlaceholder
                        color: panes.theme.tertiary
                        font.pointSize: panes.theme.body
                    }
                }
                RowLayout {
                    Layout.topMargin: 10
                    Layout.minimumHeight: 22
                    Item { Layout.fillWidth: true }
                    AbstractButton {
                        id: copyButton
                        objectName: "copyButton"
                        visible: panes.model.outputText.length > 0
                        enabled: !panes.model.justCopied
                        onClicked: panes.model.copyOutput()
                        background: null
                        contentItem: Row {
                            spacing: 5
                            SymbolIcon {
                                symbol: panes.model.justCopied ? panes.theme.checkmarkSymbol : panes.theme.copySymbol
                                color: panes.model.justCopied ? panes.theme.accent : panes.theme.secondary
                                pointSize: 13
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: panes.model.justCopied ? panes.model.texts.copied : panes.model.texts.copy
                                color: panes.model.justCopied ? panes.theme.accent : panes.theme.secondary
                                font.pointSize: panes.theme.caption
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
        }
    }
}
