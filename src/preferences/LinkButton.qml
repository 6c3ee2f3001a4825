import QtQuick
import QtQuick.Controls
import ParlendoAi.Services
import ParlendoAi.App

// A plain text button in the link colour, caption size: a secondary action beside a row.
AbstractButton {
    id: button
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 4
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Text {
        id: label
        text: button.text
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.caption1
        font.underline: button.hovered || button.activeFocus
        color: ThemeColors.link
        opacity: button.pressed ? 0.6 : 1
        verticalAlignment: Text.AlignVCenter
    }
    background: null
}
