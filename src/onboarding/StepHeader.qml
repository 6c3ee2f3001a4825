import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// A step's title and subtitle.
ColumnLayout {
    property string title
    property string subtitle

    spacing: 6
    Layout.topMargin: 8
    Layout.bottomMargin: 4
    Layout.alignment: Qt.AlignHCenter
    Layout.maximumWidth: 460

    Text {
        Layout.alignment: Qt.AlignHCenter
        text: parent.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.title2
        font.weight: Font.Bold
        color: Theme.primaryText
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 460
        text: parent.subtitle
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.subheadline
        color: Theme.secondaryText
    }
}
