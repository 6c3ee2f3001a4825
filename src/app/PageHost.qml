import QtQuick
import ParlendoAi.VoiceInput

// The page of the selected sidebar row, filling the detail column. Each selection makes the page
// afresh, so a page's own state lasts as long as it is shown.
Item {
    id: host
    required property var mainModel

    readonly property var titleKeys: ({
        dashboard: "sidebar.dashboard", voiceInput: "sidebar.voice_input", translator: "translator.title",
        history: "sidebar.history", models: "sidebar.models", laboratory: "sidebar.laboratory",
        hotkey: "sidebar.hotkey", appearance: "sidebar.appearance", privacy: "sidebar.privacy",
        settings: "sidebar.settings", debugLogs: "sidebar.debug_logs"
    })
    readonly property var pages: ({ voiceInput: voiceInputPage, debugLogs: debugLogsPage, privacy: privacyPage })

    Loader {
        anchors.fill: parent
        sourceComponent: host.pages[host.mainModel.selectedItem] || emptyPage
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
