import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Step 1: the microphone and accessibility, each live, with a grant button while missing.
ColumnLayout {
    id: step
    required property QtObject model

    spacing: 20

    StepHeader {
        title: Localizer.text("onboarding.permissions.title", Localizer.locale)
        subtitle: Localizer.text("onboarding.permissions.subtitle", Localizer.locale)
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 40
        Layout.rightMargin: 40
        spacing: 12
        PermissionCard {
            objectName: "microphoneCard"
            symbol: "mic.fill"
            title: Localizer.text("onboarding.permissions.microphone", Localizer.locale)
            description: Localizer.text("onboarding.permissions.microphone.desc", Localizer.locale)
            done: step.model.micGranted
            onGrantClicked: step.model.requestMicrophone()
        }
        PermissionCard {
            objectName: "accessibilityCard"
            symbol: "accessibility"
            title: Localizer.text("onboarding.permissions.accessibility", Localizer.locale)
            description: Localizer.text("onboarding.permissions.accessibility.desc", Localizer.locale)
            done: step.model.axGranted
            onGrantClicked: step.model.requestAccessibility()
        }
    }
    Text {
        objectName: "skipWarning"
        Layout.fillWidth: true
        Layout.leftMargin: 40
        Layout.rightMargin: 40
        visible: !(step.model.micGranted && step.model.axGranted)
        text: Localizer.text("onboarding.permissions.skip_warning", Localizer.locale)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.caption1
        color: Theme.colors.warning
    }
    Item { Layout.fillHeight: true }
}
