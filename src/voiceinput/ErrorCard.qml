import QtQuick
import QtQuick.Layouts
import ParlendoAi.App
import ParlendoAi.Services

// The session's last error, wrapped over as many lines as it needs.
Rectangle {
    id: card
    property string errorText

    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: Qt.alpha(Theme.colors.destructive, 0.08)
    border.width: 0.5
    border.color: Qt.alpha(Theme.colors.destructive, 0.22)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle.fill"
            color: Theme.colors.destructive
            pointSize: Theme.callout
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                text: Localizer.text("voice_input.error", Localizer.locale)
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.subheadline
                font.weight: Font.DemiBold
                color: Theme.colors.destructive
            }
            Text {
                objectName: "errorText"
                Layout.fillWidth: true
                text: card.errorText
                wrapMode: Text.Wrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout
                color: Qt.alpha(Theme.primaryText, 0.9)
            }
        }
    }
}
