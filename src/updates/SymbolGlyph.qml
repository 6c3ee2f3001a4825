import QtQuick
import QtQuick.Controls

// A symbol by its name. theme: the shell's icon set (SVGs by symbol name) replaces these glyphs.
Label {
    property string symbol
    textFormat: Text.PlainText
    text: ({
        "arrow.down.to.line.circle.fill": "\u2913",
        "arrow.down.circle.fill": "\u2193",
        "checkmark.circle.fill": "\u2713",
        "gear.circle.fill": "\u2699",
        "exclamationmark.triangle.fill": "\u26A0",
        "arrow.clockwise.circle.fill": "\u21BB",
        "arrow.clockwise": "\u21BB",
        "arrow.right": "\u2192",
        "sparkles": "\u2726",
        "waveform.badge.mic": "\u223F",
        "textformat.abc": "Aa",
        "keyboard": "\u2328"
    })[symbol] || ""
}
