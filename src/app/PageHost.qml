import QtQuick

// The page of the selected sidebar row, filling the detail column.
Item {
    id: host
    required property var mainModel

    readonly property var titleKeys: ({
        dashboard: "sidebar.dashboard", voiceInput: "sidebar.voice_input", translator: "translator.title",
        history: "sidebar.history", models: "sidebar.models", laboratory: "sidebar.laboratory",
        hotkey: "sidebar.hotkey", appearance: "sidebar.appearance", privacy: "sidebar.privacy",
        settings: "sidebar.settings", debugLogs: "sidebar.debug_logs"
    })

    Loader {
        anchors.fill: parent
        sourceComponent: host.mainModel.selectedItem === "privacy" ? privacyPage : emptyPage
    }

    Component {
        id: privacyPage
        Loader { source: "qrc:/ParlendoAi/Onboarding/PrivacyCommitmentView.qml" }
    }

    Component {
        id: emptyPage
        EmptyPage { titleKey: host.titleKeys[host.mainModel.selectedItem] || "sidebar.dashboard" }
    }
}
