import QtQuick
import ParlendoAi.Dashboard
import ParlendoAi.VoiceInput

// The page of the selected sidebar row, filling the detail column: the catalogue's page for the
// row, else one of the shell's own pages, else the empty page. Each selection makes the page afresh.
// A page may put items in the window header (`headerContent`) or offer actions there
// (`headerActions`, a list of Action; one whose `destructive` property is true draws in the
// destructive colour).
Item {
    id: host
    required property var mainModel
    property var pages: null  // the catalogue; without one only the shell's own pages show
    property var dashboardPage: null
    property var updateViews: null

    readonly property string pageId: mainModel.selectedItem
    property Item page: null  // the page on show
    readonly property var headerActions: page && page.headerActions ? page.headerActions : []
    readonly property Component headerContent: page && page.headerContent ? page.headerContent : null
    readonly property var titleKeys: ({
        dashboard: "sidebar.dashboard", voiceInput: "sidebar.voice_input", translator: "translator.title",
        history: "sidebar.history", models: "sidebar.models", laboratory: "sidebar.laboratory",
        hotkey: "sidebar.hotkey", appearance: "sidebar.appearance", privacy: "sidebar.privacy",
        settings: "sidebar.settings", debugLogs: "sidebar.debug_logs"
    })
    // The shell's own pages, by file: only the page on show is loaded, with what it imports.
    readonly property var ownPages: ({
        dashboard: "qrc:/ParlendoAi/Dashboard/DashboardPage.qml",
        voiceInput: "qrc:/ParlendoAi/VoiceInput/VoiceInputPage.qml",
        debugLogs: "qrc:/ParlendoAi/VoiceInput/DebugLogsPage.qml",
        privacy: "qrc:/ParlendoAi/Onboarding/PrivacyCommitmentView.qml"
    })
    function ownPageProperties(id) {
        if (id === "dashboard")
            return { dashboard: host.dashboardPage, updateSheetContent: host.updateViews ? updateSheet : null }
        return id === "privacy" ? {} : { mainModel: host.mainModel }
    }
    property var shownPageId: null
    // Called at completion and on each change of the page id, which may come first: each
    // selection makes its page once.
    function showPage() {
        if (host.shownPageId === host.pageId)
            return
        host.shownPageId = host.pageId
        const source = host.pages ? host.pages.source(host.pageId) : ""
        if (source !== "")
            host.replacePage(source, host.pages.properties(host.pageId), true)
        else if (host.ownPages[host.pageId] && (host.pageId !== "dashboard" || host.dashboardPage))
            host.replacePage(host.ownPages[host.pageId], host.ownPageProperties(host.pageId), false)
        else
            host.replacePage("EmptyPage.qml", { titleKey: host.titleKeys[host.pageId] || "sidebar.dashboard" }, false)
    }
    // The page goes whole, bindings first: a Loader would drop the page's context and then unparent
    // it, and every binding of the page would fail once more on the way out.
    function replacePage(source, properties, catalogued) {
        const previous = host.page
        host.page = null
        if (previous) {
            previous.visible = false
            previous.destroy()
        }
        const component = Qt.createComponent(source)
        const made = component.status === Component.Ready ? component.createObject(pageArea, properties) : null
        if (!made)
            console.error("page", source, component.errorString())
        else
            made.anchors.fill = pageArea
        if (catalogued)
            host.pages.adopt(made)
        host.page = made
    }
    onPageIdChanged: showPage()
    Component.onCompleted: showPage()

    Item {
        id: pageArea
        anchors.fill: parent
    }

    // The update view for the dashboard's sheet, made from its file only when the sheet is asked
    // for: the start-up compiles neither it nor what it imports. Sized as the view.
    Component {
        id: updateSheet
        DeferredLoader {
            file: "qrc:/ParlendoAi/Updates/UpdateSheet.qml"
            initialProperties: ({ model: host.updateViews.sheetModel })
            Connections {
                target: host.updateViews.sheetModel
                function onDismissRequested() { host.dashboardPage.showUpdateSheet = false }
            }
        }
    }
}
