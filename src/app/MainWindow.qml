import QtQuick
import QtQuick.Window
import ParlendoAi.Services

// The main window: the onboarding until it is completed, then the main view, switched in place.
// Each is loaded by its file only when it shows, so the start-up builds (and imports for) one view.
Window {
    id: window
    required property var shell
    required property var mainModel
    required property var sidebarModel
    required property var onboardingModel
    required property url onboardingView
    property var dashboardPage: null
    property var updateViews: null

    readonly property bool onboarded: Settings.onboardingCompleted
    title: Localizer.text("app.name", Localizer.locale)
    width: 900
    height: 620
    minimumWidth: onboarded ? 720 : 520
    minimumHeight: onboarded ? 480 : 420
    color: Theme.windowBackground
    visible: false

    onClosing: (close) => { close.accepted = window.shell.closeRequested() }
    onOnboardedChanged: content.showView()

    Loader {
        id: content
        anchors.fill: parent
        property bool showsMainView: false
        // Called at completion and on each change of `onboarded`, which may come first: each
        // view is made once per switch.
        function showView() {
            if (content.status !== Loader.Null && content.showsMainView === window.onboarded)
                return
            content.showsMainView = window.onboarded
            if (window.onboarded) {
                setSource(Qt.resolvedUrl("MainView.qml"), {
                    shell: window.shell, mainModel: window.mainModel, sidebarModel: window.sidebarModel,
                    dashboardPage: window.dashboardPage, updateViews: window.updateViews
                })
            } else {
                setSource(window.onboardingView, { model: window.onboardingModel })
            }
        }
        Component.onCompleted: showView()
    }
}
