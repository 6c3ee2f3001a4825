import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// A hint under a section's cards: caption, tertiary, inset 4 from the leading edge, wrapping.
Text {
    Layout.fillWidth: true
    leftPadding: 4
    wrapMode: Text.Wrap
    font.family: Theme.roundedFamily
    font.pixelSize: Theme.caption1
    color: Theme.tertiaryText
}
