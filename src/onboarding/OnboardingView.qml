import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import ParlendoAi.Services
import ParlendoAi.App

// The first-run onboarding: step dots and the interface-language picker on top, the step shown,
// and back / skip / next below (none on the last step). Lays out and binds only; the state and
// every action are the OnboardingModel's, which hears here when the view appears and disappears.
Item {
    id: root
    required property QtObject model

    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    readonly property var steps: [welcomeStep, permissionsStep, modelStep, hotkeyStep, personalizeStep, completeStep]

    implicitWidth: 520
    implicitHeight: 420

    // The controls' colours (the pickers and their menus) follow the appearance and the theme, as
    // the settings pages' do.
    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.base: Theme.controlBackground
    palette.alternateBase: Theme.quaternaryFill
    palette.text: Theme.primaryText
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.primaryText
    palette.highlight: ThemeColors.accent
    palette.highlightedText: "white"
    palette.placeholderText: Theme.tertiaryText
    palette.light: Theme.shade("#ffffff", "#636366")
    palette.midlight: Theme.shade("#e5e5ea", "#3a3a3c")
    palette.mid: Theme.shade("#c7c7cc", "#48484a")
    palette.dark: "#8e8e93"
    palette.shadow: Theme.shade("#8e8e93", "#000000")

    onShownChanged: shown ? model.viewAppeared() : model.viewDisappeared()
    Component.onCompleted: if (shown) model.viewAppeared()
    Component.onDestruction: model.viewDisappeared()

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.bottomMargin: Math.min(58, Math.max(12, root.height - 420 + 12))
            implicitHeight: languagePicker.implicitHeight
            Row {
                objectName: "stepDots"
                anchors.centerIn: parent
                spacing: 8
                Repeater {
                    model: root.model.totalSteps
                    Rectangle {
                        required property int index
                        width: 8
                        height: 8
                        radius: 4
                        color: index <= root.model.currentStep
                               ? Theme.colors.accent
                               : Qt.rgba(Theme.colors.muted.r, Theme.colors.muted.g, Theme.colors.muted.b, 0.3)
                        scale: index === root.model.currentStep ? 1.2 : 1
                        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    }
                }
            }
            OptionPicker {
                id: languagePicker
                objectName: "interfaceLanguagePicker"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                options: root.model.interfaceLanguageOptions
                selected: root.model.selectedInterfaceLanguage
                onPicked: (value) => root.model.selectedInterfaceLanguage = value
            }
        }

        // The step scrolls above the bottom bar where the window is too small for it.
        Flickable {
            id: stepScroller
            objectName: "stepScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: stepLoader.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: stepScroller.contentHeight > stepScroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Loader {
                id: stepLoader
                objectName: "stepArea"
                width: stepScroller.width
                height: Math.max(stepScroller.height, item ? item.implicitHeight : 0)
                sourceComponent: root.steps[root.model.currentStep] || welcomeStep
                onLoaded: {
                    stepScroller.contentY = 0
                    appear.restart()
                }
                NumberAnimation {
                    id: appear
                    target: stepLoader.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 300
                    easing.type: Easing.InOutQuad
                }
            }
        }

        RowLayout {
            objectName: "bottomBar"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.bottomMargin: 24
            visible: root.model.showsBottomBar
            PlainButton {
                objectName: "backButton"
                visible: root.model.showsBackButton
                text: Localizer.text("onboarding.button.back", Localizer.locale)
                onClicked: root.model.goBack()
            }
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "skipButton"
                visible: root.model.showsSkipButton
                text: Localizer.text("onboarding.button.skip", Localizer.locale)
                font.pixelSize: Theme.caption1
                onClicked: root.model.goNext()
            }
            AccentButton {
                objectName: "nextButton"
                large: true
                text: root.model.currentStep === 0 ? Localizer.text("onboarding.button.get_started", Localizer.locale)
                                                   : Localizer.text("onboarding.button.next", Localizer.locale)
                enabled: root.model.nextEnabled
                onClicked: root.model.goNext()
            }
        }
    }

    Component { id: welcomeStep; WelcomeStep {} }
    Component { id: permissionsStep; PermissionsStep { model: root.model } }
    Component { id: modelStep; ModelStep { model: root.model } }
    Component { id: hotkeyStep; HotkeyStep { model: root.model } }
    Component { id: personalizeStep; PersonalizeStep { model: root.model } }
    Component { id: completeStep; CompleteStep { model: root.model } }
}
