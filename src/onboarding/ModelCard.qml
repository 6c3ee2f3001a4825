import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// One model: on disk, downloading (progress, status, cancel) or offering its download; the last
// failure stays written under it until the next start, in the interface language.
CardBackground {
    id: card
    required property QtObject download
    property string symbol
    property string name
    property string badge
    property color badgeColor
    property string sizeText

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 28

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            StatusIcon { symbol: card.symbol; done: card.download.ready }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    spacing: 6
                    Text {
                        text: card.name
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.body
                        font.weight: Font.Medium
                        color: Theme.primaryText
                    }
                    Rectangle {
                        implicitWidth: badgeText.implicitWidth + 12
                        implicitHeight: badgeText.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(card.badgeColor.r, card.badgeColor.g, card.badgeColor.b, 0.15)
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: card.badge
                            font.pixelSize: 9
                            font.weight: Font.Bold
                            color: card.badgeColor
                        }
                    }
                }
                Text {
                    text: card.sizeText
                    font.pixelSize: Theme.caption1
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            DoneLabel {
                visible: card.download.ready
                text: Localizer.text("onboarding.model.downloaded", Localizer.locale)
            }
            PlainButton {
                objectName: "cancelButton"
                visible: !card.download.ready && card.download.downloading
                text: Localizer.text("onboarding.model.cancel", Localizer.locale)
                textColor: Theme.colors.destructive
                font.pixelSize: Theme.caption1
                onClicked: card.download.cancel()
            }
            AccentButton {
                objectName: "downloadButton"
                visible: !card.download.ready && !card.download.downloading
                text: Localizer.text("onboarding.model.download", Localizer.locale)
                onClicked: card.download.download()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: !card.download.ready && card.download.downloading
            spacing: 4
            ProgressBar {
                id: bar
                Layout.fillWidth: true
                from: 0
                to: 1
                value: card.download.progress
                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: Theme.quaternaryFill
                }
                contentItem: Item {
                    implicitHeight: 4
                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Theme.colors.accent
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "percentText"
                    text: card.download.percentText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
                Text {
                    Layout.fillWidth: true
                    visible: card.download.status.length > 0
                    text: card.download.status
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.caption2
                    color: Theme.secondaryText
                }
            }
        }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: !card.download.ready && !card.download.downloading && card.download.errorKey.length > 0
            text: visible ? Localizer.text(card.download.errorKey, Localizer.locale) : ""
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.caption2
            color: Theme.colors.destructive
        }
    }
}
