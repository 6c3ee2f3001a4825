import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// The card in the target pane: no model (go to the main window to download one) or no usable
// answer (retry).
Column {
    id: card
    required property var model
    required property TranslatorTheme theme
    readonly property bool notReady: model.errorKind === "modelNotReady"
    spacing: 12

    Row {
        spacing: 8
        SymbolIcon {
            symbol: card.notReady ? card.theme.downloadSymbol : card.theme.warningSymbol
            color: card.notReady ? card.theme.accent : card.theme.orange
            pointSize: 17
        }
        Text {
            objectName: "errorTitle"
            text: card.notReady ? card.model.texts.modelNotReadyTitle : card.model.texts.errorRetryTitle
            color: card.theme.primary
            font.pointSize: card.theme.callout
            font.weight: Font.Medium
        }
    }
    Text {
        width: card.width
        wrapMode: Text.Wrap
        text: card.notReady ? card.model.texts.modelNotReadyDetail : card.model.texts.errorRetryDetail
        color: card.theme.secondary
        font.pointSize: card.theme.footnote
    }
    AbstractButton {
        objectName: "errorButton"
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        text: card.notReady ? card.model.texts.goDownload : card.model.texts.retry
        onClicked: card.notReady ? card.model.revealMainWindow() : card.model.translate()
        contentItem: Text {
            text: parent.text
            color: card.notReady ? "white" : card.theme.primary
            font.pointSize: card.theme.caption
            font.weight: Font.DemiBold
        }
        background: Rectangle {
            radius: height / 2
            color: card.notReady ? card.theme.accent : "transparent"
            border.width: card.notReady ? 0 : 0.5
            border.color: card.theme.primaryAt(0.25)
        }
    }
}
