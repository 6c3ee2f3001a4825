import QtQuick
import ParlendoAi.App

// A check mark and a short text in the success colour.
Row {
    property alias text: label.text

    spacing: 4
    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "checkmark.circle.fill"
        color: Theme.colors.success
        pointSize: Theme.caption1
    }
    Text {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: Theme.caption1
        color: Theme.colors.success
    }
}
