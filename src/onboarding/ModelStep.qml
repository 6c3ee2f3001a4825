import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Step 2: the speech model (required) and the recommended correction model (optional).
ColumnLayout {
    id: step
    required property QtObject model

    spacing: 20

    StepHeader {
        title: Localizer.text("onboarding.model.title", Localizer.locale)
        subtitle: Localizer.text("onboarding.model.subtitle", Localizer.locale)
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 40
        Layout.rightMargin: 40
        spacing: 12
        ModelCard {
            objectName: "senseVoiceCard"
            download: step.model.senseVoice
            symbol: "waveform"
            name: Localizer.text("onboarding.model.sensevoice", Localizer.locale)
            badge: Localizer.text("onboarding.model.sensevoice.required", Localizer.locale)
            badgeColor: Theme.colors.green
            sizeText: Localizer.text("onboarding.model.sensevoice.size", Localizer.locale)
        }
        ModelCard {
            objectName: "correctionCard"
            download: step.model.correction
            symbol: "sparkles"
            name: Localizer.text("onboarding.model.correction", Localizer.locale)
            badge: Localizer.text("onboarding.model.correction.recommended", Localizer.locale)
            badgeColor: Theme.colors.accent
            sizeText: Localizer.text("onboarding.model.correction.size", Localizer.locale)
        }
    }
    Item { Layout.fillHeight: true }
}
