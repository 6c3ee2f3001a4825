import QtQuick
import ParlendoAi.Dashboard

// The page of the selected sidebar row, filling the detail column. A page made for a selection is
// dropped when another row is selected. `headerContent` is what the page puts in the window header.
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

    Loader {
        id: page
        anchors.fill: parent
        sourceComponent: host.mainModel.selectedItem === "dashboard" && host.dashboardPage ? dashboard : emptyPage
    }

    Component {
        id: dashboard
        DashboardPage { dashboard: host.dashboardPage }
    }
    Component {
        id: emptyPage
        EmptyPage { titleKey: host.titleKeys[host.mainModel.selectedItem] || "sidebar.dashboard" }
    }
}
