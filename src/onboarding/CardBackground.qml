import QtQuick
import ParlendoAi.App

// The card look: a translucent rounded fill with a hairline border in the theme's border colour.
Rectangle {
    property real borderOpacity: 0.3

    radius: 14
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, borderOpacity)
}
