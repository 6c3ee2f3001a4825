import QtQuick
import ParlendoAi.App

// How a settings screen presents a sheet: the shell's window-modal Sheet, transient for the page's
// window, at a fixed size (so it never clips, whatever the main window's size), showing while
// `presented` holds. Each opening builds `content` afresh; the content may offer a
// `dismissRequested` signal (its close button). Every way of closing ends in `dismissed`, whose
// handler clears the flag behind `presented`.
//     SettingsSheet {
//         transientParent: page.Window.window
//         sheetWidth: 520; sheetHeight: 560
//         presented: model.showCacheManagement
//         onDismissed: model.showCacheManagement = false
//         content: Component { CacheManagementView {} }
//     }
Sheet {
    id: sheet
    property int sheetWidth: 520
    property int sheetHeight: 480
    property Component content
    readonly property alias sheetItem: loader.item

    width: sheetWidth
    height: sheetHeight
    minimumWidth: sheetWidth
    maximumWidth: sheetWidth
    minimumHeight: sheetHeight
    maximumHeight: sheetHeight

    Loader {
        id: loader
        anchors.fill: parent
        active: sheet.presented
        sourceComponent: sheet.content
    }
    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onDismissRequested() { sheet.dismissed() }
    }
}
