import QtQuick
import ParlendoAi.Services
import ParlendoAi.App

// The cards' background: a translucent material in a rounded rectangle with a fine border inside.
Rectangle {
    radius: 16
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b, 0.4)
}
