import QtQuick

// Theme: every literal size, colour and symbol of the translator's views, in one place, until the
// shell's theme singleton (palette colours, text-style sizes, the symbol set) replaces this object.
QtObject {
    // Colours
    readonly property color accent: "#E8775F"
    readonly property color primary: "#1F1F24"
    readonly property color secondary: Qt.rgba(0.12, 0.12, 0.14, 0.62)
    readonly property color tertiary: Qt.rgba(0.12, 0.12, 0.14, 0.38)
    readonly property color windowBackground: "#F6F5F3"
    readonly property color orange: "#F09A37"
    readonly property color red: "#E5484D"
    function primaryAt(opacity) { return Qt.rgba(0.12, 0.12, 0.14, opacity) }
    function accentAt(opacity) { return Qt.rgba(accent.r, accent.g, accent.b, opacity) }

    // Text styles (points)
    readonly property int largeTitle: 26
    readonly property int headline: 13
    readonly property int subheadline: 11
    readonly property int callout: 12
    readonly property int footnote: 10
    readonly property int caption: 10
    readonly property int caption2: 9
    readonly property int body: 17

    // Symbols
    readonly property string pin: "⚲"
    readonly property string xmark: "✕"
    readonly property string swap: "⇅"
    readonly property string checkmark: "✓"
    readonly property string copy: "❐"
    readonly property string chevronDown: "⌄"
    readonly property string keyboard: "⌨"
    readonly property string returnKey: "↩"
    readonly property string stop: "■"
    readonly property string download: "⬇"
    readonly property string warning: "⚠"
}
