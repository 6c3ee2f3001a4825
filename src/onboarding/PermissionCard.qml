import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// One permission: its state, what it is for, and the grant button until it is granted.
CardBackground {
    id: card
    property string symbol
    property string title
    property string description
    property bool done: false
    signal grantClicked()

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 28

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        StatusIcon { symbol: card.symbol; done: card.done }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: card.title
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                color: Theme.primaryText
            }
            Text {
                Layout.fillWidth: true
                text: card.description
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
            }
        }
        DoneLabel {
            visible: card.done
            text: Localizer.text("onboarding.permissions.granted", Localizer.locale)
        }
        AccentButton {
            objectName: "grantButton"
            visible: !card.done
            text: Localizer.text("onboarding.permissions.grant", Localizer.locale)
            onClicked: card.grantClicked()
        }
    }
}
