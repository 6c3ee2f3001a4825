import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Step 4: recognition language, appearance, theme and recording indicator, each applied at once.
ColumnLayout {
    id: step
    required property QtObject model

    spacing: 20

    StepHeader {
        title: Localizer.text("onboarding.personalize.title", Localizer.locale)
        subtitle: Localizer.text("onboarding.personalize.subtitle", Localizer.locale)
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 40
        Layout.rightMargin: 40
        spacing: 10
        OptionRow {
            objectName: "languageRow"
            symbol: "globe"
            tint: Theme.colors.blue
            label: Localizer.text("settings.recognition_language", Localizer.locale)
            options: step.model.languageOptions
            selected: step.model.selectedLanguage
            onPicked: (value) => step.model.selectedLanguage = value
        }
        OptionRow {
            objectName: "appearanceRow"
            symbol: "paintbrush.fill"
            label: Localizer.text("settings.appearance", Localizer.locale)
            options: step.model.appearanceOptions
            selected: step.model.selectedAppearance
            onPicked: (value) => step.model.selectedAppearance = value
        }
        OptionRow {
            objectName: "themeRow"
            symbol: "leaf.fill"
            label: Localizer.text("settings.theme_palette", Localizer.locale)
            options: step.model.themeOptions
            selected: step.model.selectedTheme
            onPicked: (value) => step.model.selectedTheme = value
        }
        OptionRow {
            objectName: "indicatorRow"
            symbol: "record.circle"
            tint: Theme.colors.green
            label: Localizer.text("settings.recording_indicator", Localizer.locale)
            options: step.model.indicatorOptions
            selected: step.model.selectedIndicator
            onPicked: (value) => step.model.selectedIndicator = value
        }
    }
    Text {
        objectName: "indicatorDescription"
        Layout.fillWidth: true
        Layout.leftMargin: 44
        Layout.rightMargin: 44
        text: step.model.indicatorDescription
        wrapMode: Text.WordWrap
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.caption1
        color: Theme.tertiaryText
    }
    Item { Layout.fillHeight: true }
}
