import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import ParlendoAi.App
import ParlendoAi.Services
import ParlendoAi.VoiceInput

// The in-app place to dictate: the session's state, the composer that collects every final text,
// the controls, the how-to steps, the last error and the engine, language and hotkey in use.
// Lays out and binds only; the state and every action are VoiceInputPageModel's.
Item {
    id: page
    required property var mainModel
    readonly property alias model: pageModel
    readonly property string title: Localizer.text("voice_input.title", Localizer.locale)

    VoiceInputPageModel {
        id: pageModel
        services: PageServices
        stateText: page.mainModel.stateText
        interimText: page.mainModel.interimText
        finalText: page.mainModel.finalText
        errorText: page.mainModel.errorText
    }

    // The window background under a faint diagonal wash of the accent colours, blended here so
    // that the page's backdrop is one opaque fill.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: page.width; y2: page.height
                GradientStop { position: 0.0; color: Qt.tint(Theme.windowBackground, Qt.alpha(Theme.colors.accent, 0.06)) }
                GradientStop { position: 0.5; color: Theme.windowBackground }
                GradientStop { position: 1.0; color: Qt.tint(Theme.windowBackground, Qt.alpha(Theme.colors.accentLight, 0.04)) }
            }
            PathLine { x: page.width; y: 0 }
            PathLine { x: page.width; y: page.height }
            PathLine { x: 0; y: page.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 54
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: Math.max(32, (scroller.width - width) / 2)
            y: 14
            width: Math.min(780, scroller.width - 64)
            spacing: 20

            HeaderRow {
                Layout.fillWidth: true
                Layout.leftMargin: 2
                Layout.rightMargin: 2
                model: pageModel
            }

            ComposerCard {
                Layout.fillWidth: true
                model: pageModel
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                Repeater {
                    model: pageModel.howSteps
                    HowStepCard {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        index: modelData.index
                        text: modelData.text
                        keycap: modelData.keycap
                    }
                }
            }

            ErrorCard {
                objectName: "errorCard"
                Layout.fillWidth: true
                visible: pageModel.errorText.length > 0
                errorText: pageModel.errorText
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 8
                InfoChip { icon: pageModel.engineSymbol; tint: pageModel.engineTint; text: pageModel.engineName }
                InfoChip { icon: "globe"; tint: Theme.colors.blue; text: pageModel.languageText }
                InfoChip { icon: "command"; tint: Theme.colors.muted; text: pageModel.hotkeyChipText }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
