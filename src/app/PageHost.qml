import QtQuick

// The page of the selected sidebar row, filling the detail column: the catalogue's page for the
// row, else the empty page. A page may offer actions for the window header (`headerActions`, a
// list of Action; an action whose `destructive` property is true draws in the destructive colour).
Item {
    id: host
    required property var mainModel
    required property var pages

    readonly property string pageId: mainModel.selectedItem
    readonly property var headerActions: loader.item && loader.item.headerActions ? loader.item.headerActions : []

    readonly property var titleKeys: ({
        dashboard: "sidebar.dashboard", voiceInput: "sidebar.voice_input", translator: "translator.title",
        history: "sidebar.history", models: "sidebar.models", laboratory: "sidebar.laboratory",
        hotkey: "sidebar.hotkey", appearance: "sidebar.appearance", privacy: "sidebar.privacy",
        settings: "sidebar.settings", debugLogs: "sidebar.debug_logs"
    })

    function showPage() {
        const source = host.pages.source(host.pageId)
        if (source === "")
            loader.sourceComponent = emptyPage
        else
            loader.setSource(source, host.pages.properties(host.pageId))
    }
    onPageIdChanged: showPage()
    Component.onCompleted: showPage()

    Loader {
        id: loader
        anchors.fill: parent
        onStatusChanged: {
            if (status === Loader.Ready && source.toString() !== "")
                host.pages.adopt(item)
            else if (status === Loader.Error)
                host.pages.adopt(null)
        }
    }

    Component {
        id: emptyPage
        EmptyPage { titleKey: host.titleKeys[host.pageId] || "sidebar.dashboard" }
    }
}
