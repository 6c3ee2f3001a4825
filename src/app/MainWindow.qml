import QtQuick
import QtQuick.Window
import ParlendoAi.Services

// The main window: the onboarding until it is completed, then the main view, switched in place.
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

    Loader {
        anchors.fill: parent
        sourceComponent: window.onboarded ? mainView : onboarding
    }

    Component {
        id: mainView
        MainView {
            shell: window.shell; mainModel: window.mainModel; sidebarModel: window.sidebarModel
            dashboardPage: window.dashboardPage; updateViews: window.updateViews
        }
    }
    Component {
        id: onboarding
        Loader {
            Component.onCompleted: setSource(window.onboardingView, { model: window.onboardingModel })
        }
    }
}
