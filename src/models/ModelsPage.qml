// The models page: the recognition engine on five cards, the chosen engine's models, the
// punctuation model and the correction models. Lays out and binds only; the state and every
// action are the page model's (`models`, a ModelManagerPage), the downloads the app's.
//
// Needs from its creator: `models`, and the app's services and theme in its engine
// (ParlendoAi.Services, ParlendoAi.App).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

Item {
    id: page
    required property QtObject models
    readonly property QtObject downloads: models.downloads
    readonly property string uiLocale: Localizer.locale
    readonly property string title: Localizer.text("models.title", uiLocale)
    readonly property string engine: models.selectedEngine

    Flickable {
        id: scroller
        objectName: "modelsScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 28
            y: 28
            width: scroller.width - 56
            spacing: 28

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    text: page.title
                    color: Theme.primaryText
                    font.pixelSize: Theme.largeTitle
                    font.bold: true
                }
                Text {
                    text: Localizer.text("models.subtitle", page.uiLocale)
                    color: Theme.secondaryText
                    font.pixelSize: Theme.subheadline
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                spacing: 10
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: Localizer.text("models.recognition_engine", page.uiLocale)
                        color: Theme.primaryText
                        font.pixelSize: Theme.headline
                        font.weight: Font.DemiBold
                    }
                    Item { Layout.fillWidth: true }
                    Row {
                        spacing: 4
                        SymbolIcon { symbol: "trophy.fill"; color: "#ffcc00"; pointSize: 9; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: Localizer.text("models.quality_strongest_to_weakest", page.uiLocale)
                            color: Theme.tertiaryText
                            font.pixelSize: Theme.caption2
                        }
                        SymbolIcon { symbol: "arrow.right"; color: Theme.tertiaryText; pointSize: 9; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                // Three equal columns: the same preferred width for every card, all filling, since
                // Qt 6.4's GridLayout has no uniform cells; the cards of a row fill its height.
                GridLayout {
                    objectName: "engineCards"
                    Layout.fillWidth: true
                    columns: 3
                    columnSpacing: 10
                    rowSpacing: 10
                    Repeater {
                        model: page.models.engines
                        ModelManagerEngineCard {
                            required property var modelData
                            objectName: "engineCard_" + modelData.id
                            engine: modelData
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 100
                            onChosen: (engineId) => page.models.selectEngine(engineId)
                        }
                    }
                }
            }

            ModelManagerWhisperTable {
                objectName: "whisperSection"
                visible: page.engine === "whisperLocal"
                Layout.fillWidth: true
                page: page.models
            }
            ModelManagerEngineSection {
                objectName: "senseVoiceSection"
                visible: page.engine === "senseVoice"
                Layout.fillWidth: true
                page: page.models
                section: "senseVoice"
                group: page.downloads.senseVoice
                present: page.models.senseVoicePresent
                headingKey: "models.sensevoice_model"
                descriptionKey: "models.sensevoice_description"
                hintKey: "models.sensevoice_hint"
                modelName: "SenseVoice Small (INT8)"
                symbol: "waveform.and.mic"
                accent: Qt.rgba(0.2, 0.6, 1.0, 1)
            }
            ColumnLayout {
                visible: page.engine === "paraformer"
                Layout.fillWidth: true
                spacing: 12
                ModelManagerEngineSection {
                    objectName: "paraformerSection"
                    Layout.fillWidth: true
                    page: page.models
                    section: "paraformer"
                    group: page.downloads.paraformer
                    present: page.models.paraformerPresent
                    headingKey: "models.paraformer_model"
                    descriptionKey: "models.paraformer_description"
                    hintKey: "models.paraformer_hint"
                    modelName: "Paraformer-zh INT8"
                    symbol: "text.bubble.fill"
                    accent: Qt.rgba(0.95, 0.45, 0.1, 1)
                }
                Rectangle {
                    objectName: "punctuationHint"
                    visible: !page.models.punctuationPresent
                    Layout.fillWidth: true
                    implicitHeight: hintRow.implicitHeight + 24
                    radius: 10
                    color: Qt.rgba(1.0, 0.58, 0.0, 0.06)
                    RowLayout {
                        id: hintRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        SymbolIcon { symbol: "info.circle.fill"; color: "#ff9500"; pointSize: 13 }
                        Text {
                            Layout.fillWidth: true
                            text: Localizer.text("models.punctuation_download_for_paraformer", page.uiLocale)
                            color: Theme.secondaryText
                            font.pixelSize: Theme.caption1
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
            ModelManagerEngineSection {
                objectName: "qwen3ASRSection"
                visible: page.engine === "qwen3ASR"
                Layout.fillWidth: true
                page: page.models
                section: "qwen3ASR"
                group: page.downloads.qwen3ASR
                present: page.models.qwen3ASRPresent
                headingKey: "models.qwen3asr_model"
                descriptionKey: "models.qwen3asr_description"
                hintKey: "models.qwen3asr_hint"
                modelName: "Qwen3-ASR 0.6B (INT8)"
                symbol: "brain.head.profile"
                accent: Qt.rgba(0.55, 0.2, 0.9, 1)
                spinsAtZero: true
            }

            ModelManagerPunctuationCard {
                objectName: "punctuationSection"
                Layout.fillWidth: true
                page: page.models
            }
            ModelManagerCorrectionSection {
                objectName: "correctionSection"
                Layout.fillWidth: true
                page: page.models
            }
        }
    }

    Dialog {
        objectName: "modelNotReadyAlert"
        anchors.centerIn: parent
        modal: true
        visible: page.models.showModelNotReadyAlert
        title: Localizer.text("models.model_not_ready.title", page.uiLocale)
        standardButtons: Dialog.NoButton
        width: Math.min(page.width - 80, 380)
        onClosed: page.models.dismissModelNotReadyAlert()
        ColumnLayout {
            anchors.fill: parent
            spacing: 14
            Text {
                Layout.fillWidth: true
                text: Localizer.text("models.model_not_ready.message", page.uiLocale)
                color: Theme.primaryText
                font.pixelSize: Theme.body
                wrapMode: Text.WordWrap
            }
            Button {
                objectName: "alertOkButton"
                Layout.alignment: Qt.AlignRight
                text: Localizer.text("common.ok", page.uiLocale)
                onClicked: page.models.dismissModelNotReadyAlert()
            }
        }
    }
}
