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
    readonly property var headerActions: loader.item && loader.item.headerActions ? loader.item.headerActions : []
    readonly property Component headerContent: loader.item && loader.item.headerContent ? loader.item.headerContent
                                                                                        : null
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
    property bool catalogued: false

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
        host.catalogued = source !== ""
        if (host.catalogued)
            loader.setSource(source, host.pages.properties(host.pageId))
        else if (host.ownPages[host.pageId] && (host.pageId !== "dashboard" || host.dashboardPage))
            loader.setSource(host.ownPages[host.pageId], host.ownPageProperties(host.pageId))
        else
            loader.setSource("EmptyPage.qml", { titleKey: host.titleKeys[host.pageId] || "sidebar.dashboard" })
    }
    onPageIdChanged: showPage()
    Component.onCompleted: showPage()

    Loader {
        id: loader
        anchors.fill: parent
        onStatusChanged: {
            if (!host.catalogued)
                return
            if (status === Loader.Ready)
                host.pages.adopt(item)
            else if (status === Loader.Error)
                host.pages.adopt(null)
        }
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
