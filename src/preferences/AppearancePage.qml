// The appearance page: light or dark, the palette, the recording indicator with its description,
// the recognition and interface languages, and launch at login. Lays out and binds only: each
// control reads one setting and writes it back through its setter; the options and the palette
// choice are AppearancePageModel's.
//
// Needs from its creator: `model` (AppearancePageModel), and the app's services and theme in its
// engine (ParlendoAi.Services, ParlendoAi.App).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

Item {
    id: page
    required property QtObject model
    readonly property string uiLocale: Localizer.locale
    readonly property string title: tr("appearance.title")
    function tr(key) { return Localizer.text(key, page.uiLocale) }

    Rectangle { anchors.fill: parent; color: Theme.windowBackground }

    SettingsPageFrame {
        objectName: "appearanceScroller"
        anchors.fill: parent
        title: page.title
        subtitle: page.tr("appearance.subtitle")

        SettingsSection {
            objectName: "themeSection"
            symbol: "paintpalette"
            title: page.tr("settings.theme")
            SettingRow {
                symbol: "paintbrush.fill"
                tileColor: ThemeColors.accent
                label: page.tr("settings.appearance")
                MenuPicker {
                    objectName: "appearancePicker"
                    options: page.model.appearanceOptions
                    selected: Settings.appearance
                    onPicked: (value) => page.model.chooseAppearance(value)
                }
            }
            SettingRow {
                symbol: "leaf.fill"
                tileColor: ThemeColors.accent
                label: page.tr("settings.theme_palette")
                MenuPicker {
                    objectName: "palettePicker"
                    options: page.model.paletteOptions
                    selected: page.model.displayedPalette
                    onPicked: (value) => page.model.choosePalette(value)
                }
            }
            SettingRow {
                symbol: "record.circle"
                tileColor: ThemeColors.green
                label: page.tr("settings.recording_indicator")
                MenuPicker {
                    objectName: "indicatorPicker"
                    options: page.model.indicatorOptions
                    selected: Settings.overlayIndicatorStyle
                    onPicked: (value) => Settings.overlayIndicatorStyle = value
                }
            }
            HintText {
                objectName: "indicatorDescription"
                text: page.model.indicatorDescription
            }
        }

        SettingsSection {
            objectName: "generalSection"
            symbol: "gearshape"
            title: page.tr("settings.general")
            SettingRow {
                symbol: "globe"
                tileColor: ThemeColors.blue
                label: page.tr("settings.recognition_language")
                MenuPicker {
                    objectName: "recognitionLanguagePicker"
                    options: page.model.recognitionLanguageOptions
                    selected: Settings.language
                    onPicked: (value) => Settings.language = value
                }
            }
            SettingRow {
                symbol: "character.bubble"
                tileColor: ThemeColors.blue
                label: page.tr("settings.interface_language")
                MenuPicker {
                    objectName: "interfaceLanguagePicker"
                    options: page.model.interfaceLanguageOptions
                    selected: Settings.interfaceLanguage
                    onPicked: (value) => Settings.interfaceLanguage = value
                }
            }
            SettingRow {
                symbol: "power"
                tileColor: ThemeColors.teal
                label: page.tr("settings.launch_at_login")
                SwitchToggle {
                    objectName: "launchAtLoginSwitch"
                    value: Settings.launchAtLogin
                    onToggledTo: (on) => Settings.launchAtLogin = on
                }
            }
        }
    }
}
