pragma Singleton
import QtQuick
import ParlendoAi.Services

// The conventions every view draws with: text sizes of the platform text styles, the font
// families, translucent materials, the theme colours and the symbol icons.
QtObject {
    readonly property bool dark: Settings.appearance === "深色"
    readonly property var colors: ThemeColors
    // 0 light, 1 dark, in between while a change of appearance blends (ease-in-out, 0.25 s).
    readonly property real darkness: ThemeColors.darkness

    // The colour for the appearance shown now, blending with it: light and dark values.
    function shade(light, dark) {
        return ThemeColors.mix(light, dark, darkness)
    }

    // Text styles, in points (one point is one device-independent pixel here).
    readonly property int largeTitle: 26
    readonly property int title1: 22
    readonly property int title2: 17
    readonly property int title3: 15
    readonly property int headline: 13
    readonly property int body: 13
    readonly property int callout: 12
    readonly property int subheadline: 11
    readonly property int footnote: 10
    readonly property int caption1: 10
    readonly property int caption2: 10

    // Rounded is the desktop's own sans; serif and monospaced are fontconfig's aliases.
    readonly property string roundedFamily: Qt.application.font.family
    readonly property string serifFamily: "serif"
    readonly property string monospacedFamily: "monospace"

    // Materials: translucent fills over what lies beneath.
    readonly property color windowBackground: shade("#f5f5f7", "#1e1e20")
    readonly property color sidebarMaterial: shade(Qt.rgba(0.92, 0.92, 0.94, 0.92), Qt.rgba(0.16, 0.16, 0.18, 0.92))
    readonly property color regularMaterial: shade(Qt.rgba(1, 1, 1, 0.80), Qt.rgba(0.22, 0.22, 0.24, 0.80))
    readonly property color thinMaterial: shade(Qt.rgba(1, 1, 1, 0.55), Qt.rgba(0.22, 0.22, 0.24, 0.55))
    readonly property color primaryText: shade("#1c1c1e", "#f2f2f7")
    // Secondary and tertiary text still read at 4.5:1 on every fill a page puts under them.
    readonly property color secondaryText: shade(Qt.rgba(0.24, 0.24, 0.26, 0.80), Qt.rgba(0.92, 0.92, 0.96, 0.70))
    readonly property color tertiaryText: shade(Qt.rgba(0.24, 0.24, 0.26, 0.75), Qt.rgba(0.92, 0.92, 0.96, 0.60))
    readonly property color controlBackground: shade("#ffffff", "#2c2c2e")
    readonly property color quaternaryFill: shade(Qt.rgba(0, 0, 0, 0.05), Qt.rgba(1, 1, 1, 0.06))
    readonly property color separator: shade(Qt.rgba(0, 0, 0, 0.10), Qt.rgba(1, 1, 1, 0.12))

    // An image source for a symbol name in a colour.
    function symbol(name, color) {
        return "image://symbol/" + name + "?" + String(color)
    }
}
