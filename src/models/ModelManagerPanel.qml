import QtQuick
import ParlendoAi.Services
import ParlendoAi.App

// The face of a card or a table row: the accent wash when selected, else the translucent
// material, in a rounded rectangle with a fine border inside; cards outline the selection.
Rectangle {
    property bool selected: false
    property bool outlinesSelection: true

    readonly property color accent: ThemeColors.accent
    readonly property color borderColor: ThemeColors.border

    radius: 14
    color: selected ? Qt.rgba(accent.r, accent.g, accent.b, 0.06) : Theme.thinMaterial
    border.width: selected && outlinesSelection ? 1.5 : 0.5
    border.color: selected && outlinesSelection ? Qt.rgba(accent.r, accent.g, accent.b, 0.3)
                                                : Qt.rgba(borderColor.r, borderColor.g, borderColor.b, 0.4)
    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
}
