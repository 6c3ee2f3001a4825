import QtQuick

// The one way a page presents a sheet: a window-modal window transient for the main window, so a
// fixed-size sheet never clips, shown while `presented` holds. Every way of closing it (the
// window manager's close, Escape, the sheet's own buttons) ends in `dismissed`, whose handler
// clears the flag the sheet is bound to. Never a nested event loop.
Window {
    id: sheet
    property bool presented: false
    signal dismissed()

    visible: presented
    modality: Qt.WindowModal
    flags: Qt.Dialog
    color: Theme.windowBackground
    onClosing: (close) => sheet.dismissed()

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: sheet.dismissed()
    }
}
