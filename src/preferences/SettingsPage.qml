// The settings page: speech recognition, translator, personal dictionary, permissions, sync,
// storage and about, under the page header. Lays out and binds only: every setting is read from
// Settings and written through its setter; the page's own state and actions are the SettingsView's
// (`view`), which this page tells when it comes and goes.
//
// Needs from its creator: `view` (SettingsView), and the app's services and theme in its engine
// (ParlendoAi.Services, ParlendoAi.App).
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App
import ParlendoAi.Onboarding as Onboarding

Item {
    id: page
    required property QtObject view
    readonly property string uiLocale: Localizer.locale
    readonly property string title: Localizer.text("settings.title", uiLocale)
    // The storage sheet's content (its own screen); each opening makes it afresh.
    property url storageSheetSource: "qrc:/ParlendoAi/Preferences/CacheManagementView.qml"

    function tr(key) { return Localizer.text(key, page.uiLocale) }

    Component.onCompleted: view.appear()
    Component.onDestruction: view.disappear()

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    SettingsPageFrame {
        id: frame
        objectName: "settingsScroller"
        anchors.fill: parent
        title: page.title
        subtitle: page.tr("settings.subtitle")

        // ---- Speech recognition ----
        SettingsSection {
            objectName: "recognitionSection"
            symbol: "waveform"
            title: page.tr("settings.speech_recognition")

            SettingRow {
                objectName: "engineRow"
                symbol: "cpu"
                tileColor: ThemeColors.mint
                label: page.tr("settings.recognition_engine")
                MenuPicker {
                    objectName: "enginePicker"
                    Accessible.name: page.tr("settings.recognition_engine")
                    options: page.view.engineOptions(page.uiLocale)
                    selected: Settings.provider
                    onPicked: (value) => Settings.provider = value
                }
            }
            SettingRow {
                objectName: "inputDeviceRow"
                symbol: "mic.circle.fill"
                tileColor: ThemeColors.green
                label: page.tr("settings.input_device")
                MenuPicker {
                    objectName: "inputDevicePicker"
                    Accessible.name: page.tr("settings.input_device")
                    options: [{ value: "default", text: page.tr("settings.input_device.system_default") }]
                             .concat(page.view.inputDevices)
                    selected: Settings.inputDeviceUID
                    onPicked: (value) => Settings.inputDeviceUID = value
                }
            }
            SettingRow {
                objectName: "translationTargetRow"
                symbol: "globe.badge.chevron.backward"
                tileColor: ThemeColors.teal
                label: page.tr("settings.translation_target")
                MenuPicker {
                    objectName: "translationTargetPicker"
                    Accessible.name: page.tr("settings.translation_target")
                    options: page.view.translationTargetOptions(page.uiLocale)
                    selected: Settings.translationTargetLang
                    onPicked: (value) => Settings.translationTargetLang = value
                }
            }
            SettingRow {
                symbol: "cpu"
                tileColor: ThemeColors.mint
                label: page.tr("settings.scene_awareness")
                SwitchToggle {
                    objectName: "sceneAwarenessSwitch"
                    Accessible.name: page.tr("settings.scene_awareness")
                    value: Settings.sceneAwarenessEnabled
                    onToggledTo: (on) => Settings.sceneAwarenessEnabled = on
                }
            }
            SettingRow {
                symbol: "waveform.slash"
                tileColor: ThemeColors.warning
                label: page.tr("settings.filler_word_removal")
                SwitchToggle {
                    objectName: "fillerWordSwitch"
                    Accessible.name: page.tr("settings.filler_word_removal")
                    value: Settings.fillerWordRemoval
                    onToggledTo: (on) => Settings.fillerWordRemoval = on
                }
            }
            SettingRow {
                symbol: "timer"
                tileColor: ThemeColors.teal
                label: page.tr("settings.auto_stop_recording")
                SwitchToggle {
                    objectName: "autoStopSwitch"
                    Accessible.name: page.tr("settings.auto_stop_recording")
                    value: Settings.vadEnabled
                    onToggledTo: (on) => Settings.vadEnabled = on
                }
            }
            Column {
                objectName: "recognitionHint"
                Layout.fillWidth: true
                spacing: 4
                HintText {
                    objectName: "engineSubtitle"
                    width: parent.width
                    text: page.view.engineSubtitle(Settings.provider, page.uiLocale)
                }
                HintText {
                    objectName: "vadHint"
                    width: parent.width
                    visible: Settings.vadEnabled
                    text: page.tr("settings.whisper_vad_hint")
                }
            }
        }

        // ---- Translator ----
        SettingsSection {
            objectName: "translatorSection"
            symbol: "rectangle.and.text.magnifyingglass"
            title: page.tr("settings.translator_section")

            SettingRow {
                symbol: "switch.2"
                tileColor: ThemeColors.teal
                label: page.tr("settings.translator_enabled")
                SwitchToggle {
                    objectName: "translatorSwitch"
                    Accessible.name: page.tr("settings.translator_enabled")
                    value: Settings.translatorEnabled
                    onToggledTo: (on) => Settings.translatorEnabled = on
                }
            }
            SettingRow {
                objectName: "translatorHotkeyRow"
                visible: Settings.translatorEnabled
                symbol: "keyboard"
                tileColor: ThemeColors.accent
                label: page.tr("settings.translator_hotkey")
                MenuPicker {
                    objectName: "translatorHotkeyPicker"
                    Accessible.name: page.tr("settings.translator_hotkey")
                    options: page.view.translatorHotkeyOptions
                    selected: Settings.translatorHotkey
                    onPicked: (value) => page.view.setTranslatorHotkey(value)
                }
            }
            HintText {
                objectName: "translatorHint"
                visible: Settings.translatorEnabled
                text: page.tr("settings.translator_hotkey_hint")
            }
        }

        // ---- Personal dictionary ----
        SettingsSection {
            objectName: "dictionarySection"
            symbol: "text.book.closed"
            title: page.tr("settings.personal_dictionary")

            DisclosureCard {
                objectName: "dictionaryCard"
                symbol: "character.book.closed.zh"
                tileColor: ThemeColors.blue
                label: page.tr("settings.dictionary_entries")
                trailingText: page.view.dictionaryEntryCount > 0
                              ? page.view.countText(page.view.dictionaryEntryCount, "people", page.uiLocale) : ""
                expanded: page.view.showDictionary
                onToggled: page.view.showDictionary = !page.view.showDictionary

                Text {
                    objectName: "dictionaryHelper"
                    Layout.fillWidth: true
                    text: page.tr("settings.dictionary_helper")
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.caption1
                    color: Theme.tertiaryText
                }
                Rectangle {
                    objectName: "dictionaryEditorFrame"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(160, Math.max(80, editor.implicitHeight))
                    radius: 8
                    color: Theme.thinMaterial
                    border.width: 0.5
                    border.color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b,
                                          ThemeColors.border.a * 0.4)
                    ScrollView {
                        id: editorScroll
                        anchors.fill: parent
                        TextArea {
                            id: editor
                            objectName: "dictionaryEditor"
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            font.family: Theme.monospacedFamily
                            font.pixelSize: Theme.body
                            color: Theme.primaryText
                            background: null
                            text: Settings.customDictionary
                            Accessible.name: page.tr("settings.dictionary_entries")
                            onTextChanged: if (text !== Settings.customDictionary) Settings.customDictionary = text
                        }
                    }
                }
                Text {
                    objectName: "dictionaryCount"
                    visible: page.view.dictionaryEntryCount > 0
                    text: page.view.countText(page.view.dictionaryEntryCount, "entries", page.uiLocale)
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.caption2
                    color: Theme.tertiaryText
                }
            }
        }

        // ---- Permissions ----
        SettingsSection {
            objectName: "permissionsSection"
            symbol: "lock.shield"
            title: page.tr("settings.permissions")

            Repeater {
                model: [
                    { name: "microphone", key: "settings.microphone", symbol: "mic.fill" },
                    { name: "accessibility", key: "settings.accessibility", symbol: "accessibility" }
                ]
                SettingRow {
                    id: permissionRow
                    required property var modelData
                    readonly property bool granted: modelData.name === "microphone" ? page.view.micGranted
                                                                                     : page.view.accessibilityGranted
                    objectName: modelData.name + "Row"
                    Layout.fillWidth: true
                    symbol: modelData.symbol
                    tileColor: granted ? ThemeColors.success : ThemeColors.failure
                    label: page.tr(modelData.key)
                    StatusChip {
                        objectName: modelData.name + "Chip"
                        chipColor: permissionRow.granted ? ThemeColors.success : ThemeColors.failure
                        text: page.tr(permissionRow.granted ? "common.granted" : "common.not_granted")
                    }
                }
            }
            // The desktop's roads that do not work in this session, and those that work with
            // something to know about; none in an X11 session.
            Repeater {
                model: page.view.desktopRoads
                SettingsCard {
                    id: roadRow
                    required property string road
                    required property string title
                    required property string status
                    required property string symbol
                    required property bool available
                    objectName: road + "RoadRow"
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 2
                        Layout.bottomMargin: 2
                        spacing: 12
                        SettingIconTile {
                            Layout.alignment: Qt.AlignTop
                            tileColor: roadRow.available ? ThemeColors.success : ThemeColors.warning
                            symbol: roadRow.symbol
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: roadRow.title
                                wrapMode: Text.Wrap
                                font.family: Theme.roundedFamily
                                font.pixelSize: Theme.body
                                color: Theme.primaryText
                            }
                            Text {
                                objectName: "roadStatus"
                                Layout.fillWidth: true
                                text: roadRow.status
                                wrapMode: Text.Wrap
                                font.family: Theme.roundedFamily
                                font.pixelSize: Theme.caption1
                                color: Theme.secondaryText
                            }
                        }
                    }
                }
            }
            RowLayout {
                objectName: "permissionButtons"
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 8
                Onboarding.AccentButton {
                    objectName: "requestPermissionsButton"
                    text: page.tr("settings.request_permissions")
                    font.family: Theme.roundedFamily
                    font.weight: Font.Medium
                    onClicked: page.view.requestPermissions()
                }
                Item { Layout.fillWidth: true }
                LinkButton {
                    objectName: "microphoneSettingsButton"
                    text: page.tr("settings.microphone_settings")
                    onClicked: page.view.openMicrophoneSettings()
                }
                LinkButton {
                    objectName: "accessibilitySettingsButton"
                    text: page.tr("settings.accessibility_settings")
                    onClicked: page.view.openAccessibilityPermissionFlow()
                }
            }
            HintText {
                objectName: "soundSettingsHint"
                visible: page.view.soundSettingsMissing
                text: page.tr("settings.microphone_settings_unavailable")
            }
        }

        // ---- Sync ----
        SettingsSection {
            objectName: "syncSection"
            symbol: "icloud"
            title: page.tr("settings.icloud_sync")

            SettingRow {
                symbol: "arrow.triangle.2.circlepath.icloud"
                tileColor: ThemeColors.teal
                label: page.tr("settings.icloud_sync.toggle")
                SwitchToggle {
                    objectName: "syncSwitch"
                    Accessible.name: page.tr("settings.icloud_sync.toggle")
                    value: Settings.iCloudSyncEnabled
                    onToggledTo: (on) => Settings.iCloudSyncEnabled = on
                }
            }
            SettingRow {
                objectName: "syncFolderRow"
                symbol: "folder"
                tileColor: ThemeColors.blue
                label: page.view.syncFolder.length > 0 ? page.tr("settings.sync_folder") + "\n" + page.view.syncFolder
                                                       : page.tr("settings.sync_folder")
                Button {
                    objectName: "syncFolderButton"
                    text: page.tr("settings.sync_folder.choose")
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.callout
                    onClicked: folderDialog.open()
                }
            }
            HintText {
                objectName: "syncHint"
                text: page.tr(page.view.syncFolder.length > 0 ? "settings.icloud_sync.description"
                                                              : "settings.icloud_sync.no_folder")
            }
        }

        // ---- Storage ----
        SettingsSection {
            objectName: "storageSection"
            symbol: "externaldrive"
            title: page.tr("settings.cache_management")

            SettingButtonRow {
                objectName: "storageRow"
                symbol: "trash.circle"
                tileColor: "#ff3b30"
                label: page.tr("settings.clear_cache")
                onClicked: page.view.showCacheManagement = true
            }
            HintText {
                objectName: "storageHint"
                text: page.tr("settings.cache_management.description")
            }
        }

        // ---- About ----
        SettingsSection {
            objectName: "aboutSection"
            symbol: "info.circle"
            title: page.tr("settings.about")

            AboutCard {
                objectName: "aboutCard"
                Layout.fillWidth: true
                view: page.view
                uiLocale: page.uiLocale
            }
            AbstractButton {
                id: licensesRow
                objectName: "licensesRow"
                Layout.fillWidth: true
                implicitHeight: licensesContent.implicitHeight + 20
                Accessible.role: Accessible.Button
                Accessible.name: page.tr("settings.open_source_licenses")
                onClicked: page.view.showLicensesSheet = true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                RowLayout {
                    id: licensesContent
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SymbolIcon { symbol: "doc.text"; pointSize: 12; color: Theme.secondaryText }
                    Text {
                        Layout.fillWidth: true
                        text: page.tr("settings.open_source_licenses")
                        elide: Text.ElideRight
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.callout
                        color: Theme.secondaryText
                    }
                    SymbolIcon { symbol: "chevron.right"; pointSize: 10; color: Theme.tertiaryText }
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        title: page.tr("settings.sync_folder")
        currentFolder: page.view.syncFolder.length > 0 ? "file://" + page.view.syncFolder : ""
        onAccepted: page.view.setSyncFolder(selectedFolder)
    }

    SettingsSheet {
        objectName: "storageSheet"
        transientParent: page.Window.window
        sheetWidth: 520
        sheetHeight: 560
        presented: page.view.showCacheManagement && page.view.shown
        onDismissed: page.view.showCacheManagement = false
        content: Component {
            Item {
                id: storage
                signal dismissRequested()
                Loader {
                    id: storageLoader
                    anchors.fill: parent
                    source: page.storageSheetSource
                }
                Connections {
                    target: storageLoader.item
                    ignoreUnknownSignals: true
                    function onDismissRequested() { storage.dismissRequested() }
                }
            }
        }
    }
    SettingsSheet {
        objectName: "licensesSheet"
        transientParent: page.Window.window
        sheetWidth: 520
        sheetHeight: 480
        presented: page.view.showLicensesSheet && page.view.shown
        onDismissed: page.view.showLicensesSheet = false
        content: Component { Onboarding.OpenSourceLicensesView {} }
    }
}
