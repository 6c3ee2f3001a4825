import QtQuick
import ParlendoAi.App

// The translator views' look, drawn from the shell's theme: its colours (light or dark by the
// appearance), text styles and symbols. Every translator view takes it as `theme`.
QtObject {
    // Colours
    readonly property color accent: Theme.colors.accent
    readonly property color primary: Theme.primaryText
    readonly property color secondary: Theme.secondaryText
    readonly property color tertiary: Theme.tertiaryText
    readonly property color windowBackground: Theme.windowBackground
    readonly property color orange: Theme.colors.warning
    readonly property color red: Theme.colors.destructive
    function primaryAt(opacity) { return Qt.rgba(primary.r, primary.g, primary.b, opacity) }
    function accentAt(opacity) { return Qt.rgba(accent.r, accent.g, accent.b, opacity) }

    // Text styles (points)
    readonly property int largeTitle: Theme.largeTitle
    readonly property int headline: Theme.headline
    readonly property int subheadline: Theme.subheadline
    readonly property int callout: Theme.callout
    readonly property int footnote: Theme.footnote
    readonly property int caption: Theme.caption1
    readonly property int caption2: Theme.caption2
    // The panes' text reads at the size of a second-level title.
    readonly property int body: Theme.title2

    // Symbols of the shell's icon set
    readonly property string pinSymbol: "pin.fill"
    readonly property string unpinnedSymbol: "pin"
    readonly property string xmarkSymbol: "xmark"
    readonly property string swapSymbol: "arrow.up.arrow.down"
    readonly property string checkmarkSymbol: "checkmark"
    readonly property string copySymbol: "doc.on.doc"
    readonly property string chevronDownSymbol: "chevron.down"
    readonly property string keyboardSymbol: "keyboard"
    readonly property string returnKeySymbol: "return"
    readonly property string stopSymbol: "stop.fill"
    readonly property string downloadSymbol: "arrow.down.circle"
    readonly property string warningSymbol: "exclamationmark.triangle.fill"
    // A menu item's check mark is text.
    readonly property string checkmark: "✓"
}
