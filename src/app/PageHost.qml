import QtQuick
import ParlendoAi.Dashboard
import ParlendoAi.VoiceInput

// The page of the selected sidebar row, filling the detail column. Each selection makes the page
// afresh, so a page's own state lasts as long as it is shown. `headerContent` is what the page puts in
// the window header.
Item {
    id: host
    required property var mainModel
    property var dashboardPage: null

    readonly property Component headerContent: page.item && page.item.headerContent ? page.item.headerContent : null
    readonly property var titleKeys: ({
        dashboard: "sidebar.dashboard", voiceInput: "sidebar.voice_input", translator: "translator.title",
        history: "sidebar.history", models: "sidebar.models", laboratory: "sidebar.laboratory",
        hotkey: "sidebar.hotkey", appearance: "sidebar.appearance", privacy: "sidebar.privacy",
        settings: "sidebar.settings", debugLogs: "sidebar.debug_logs"
    })
    readonly property var pages: ({ voiceInput: voiceInputPage, debugLogs: debugLogsPage, privacy: privacyPage })

    Loader {
        id: page
        anchors.fill: parent
        sourceComponent: host.mainModel.selectedItem === "dashboard" && host.dashboardPage ? dashboard
                         : (host.pages[host.mainModel.selectedItem] || emptyPage)
    }

    Component {
        id: dashboard
        DashboardPage { dashboard: host.dashboardPage }
    }
    Component {
        id: emptyPage
        EmptyPage { titleKey: host.titleKeys[host.mainModel.selectedItem] || "sidebar.dashboard" }
    }
    Component {
        id: voiceInputPage
        VoiceInputPage { mainModel: host.mainModel }
    }
    Component {
        id: debugLogsPage
        DebugLogsPage { mainModel: host.mainModel }
    }
    Component {
        id: privacyPage
        Loader { source: "qrc:/ParlendoAi/Onboarding/PrivacyCommitmentView.qml" }
    }
}
