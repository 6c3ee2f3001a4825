// The hotkey page: the chosen key as a key cap with the hold, speak and release steps, the key
// picker (with a hint when Fn is chosen, what the desktop bound where the desktop binds the key, and
// a notice while the desktop session gives the hotkey no road, with the desktop shortcut to bind
// instead, or a note about the road it has), how to use it, and the translate mode. Lays out and binds
// only; the key and its labels are HotkeyPageModel's.
//
// Needs from its creator: `model` (HotkeyPageModel), and the app's services and theme in its engine
// (ParlendoAi.Services, ParlendoAi.App).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App
import ParlendoAi.Preferences

Item {
    id: page
    required property QtObject model
    readonly property string uiLocale: Localizer.locale
    readonly property string title: tr("hotkey.title")
    function tr(key) { return Localizer.text(key, page.uiLocale) }
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, c.a * a) }

    Rectangle { anchors.fill: parent; color: Theme.windowBackground }

    SettingsPageFrame {
        id: frame
        objectName: "hotkeyScroller"
        anchors.fill: parent
        title: page.title
        subtitle: page.tr("hotkey.subtitle")

        // Key illustration.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 20
            Item {
                Layout.fillWidth: true
                implicitHeight: keyCap.implicitHeight
                KeyCapItem {
                    id: keyCap
                    anchors.centerIn: parent
                    accent: ThemeColors.accent
                    borderColor: ThemeColors.border
                    shadowColor: ThemeColors.shadow
                    faceColor: Theme.regularMaterial
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        objectName: "keyCapLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        // A long side word shrinks to stay on the key.
                        width: 114
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 14
                        text: page.model.shortLabel
                        font.family: Theme.roundedFamily
                        font.pixelSize: 28
                        font.bold: true
                        color: ThemeColors.accent
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        objectName: "holdToSpeakCaption"
                        width: Math.min(implicitWidth, 118)
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        text: page.tr("hotkey.hold_to_speak")
                        font.family: Theme.roundedFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.letterSpacing: 0.3
                        color: Theme.tertiaryText
                    }
                }
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: false
                spacing: 4
                StepItem { symbol: "hand.point.down.fill"; tint: ThemeColors.warning; title: page.tr("hotkey.step_hold") }
                StepArrow {}
                StepItem { symbol: "mic.fill"; tint: ThemeColors.green; title: page.tr("hotkey.step_speak") }
                StepArrow {}
                StepItem { symbol: "arrow.up.circle.fill"; tint: ThemeColors.teal; title: page.tr("hotkey.step_release") }
            }
        }

        SettingsSection {
            objectName: "triggerSection"
            symbol: "keyboard"
            title: page.tr("hotkey.trigger_key")
            SettingsCard {
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: page.tr("hotkey.key_label")
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.body
                        color: Theme.primaryText
                    }
                    MenuPicker {
                        objectName: "keyPicker"
                        Layout.minimumWidth: 140
                        options: page.model.keyOptions
                        selected: page.model.hotkeyType
                        onPicked: (value) => page.model.setHotkeyType(value)
                    }
                }
            }
            Rectangle {
                objectName: "fnHint"
                visible: page.model.showsFnHint
                Layout.fillWidth: true
                implicitHeight: fnRow.implicitHeight + 24
                radius: 10
                color: page.withAlpha(ThemeColors.notice, 0.08)
                border.width: 0.5
                border.color: page.withAlpha(ThemeColors.notice, 0.2)
                RowLayout {
                    id: fnRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        symbol: "info.circle.fill"
                        color: page.withAlpha(ThemeColors.notice, 0.85)
                        pointSize: Theme.callout
                    }
                    Text {
                        Layout.fillWidth: true
                        text: page.tr("hotkey.fn_hint")
                        wrapMode: Text.Wrap
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption1
                        color: Theme.secondaryText
                    }
                }
            }
            Rectangle {
                objectName: "boundTriggerNotice"
                visible: page.model.boundTrigger.length > 0
                Layout.fillWidth: true
                implicitHeight: boundColumn.implicitHeight + 24
                radius: 10
                color: page.withAlpha(ThemeColors.accent, 0.06)
                border.width: 0.5
                border.color: page.withAlpha(ThemeColors.accent, 0.2)
                ColumnLayout {
                    id: boundColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        SymbolIcon {
                            symbol: "keyboard"
                            color: ThemeColors.accent
                            pointSize: Theme.callout
                        }
                        Text {
                            Layout.fillWidth: true
                            text: page.tr("hotkey.bound_by_desktop")
                            font.family: Theme.roundedFamily
                            font.pixelSize: Theme.caption1
                            font.weight: Font.DemiBold
                            color: Theme.primaryText
                        }
                        KeyChip { objectName: "boundTrigger"; text: page.model.boundTrigger }
                    }
                    Text {
                        objectName: "bindingNote"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: page.model.bindingNote
                        wrapMode: Text.Wrap
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption1
                        color: Theme.secondaryText
                    }
                    Text {
                        objectName: "translatorKeyNote"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: page.model.translatorKeyNote
                        wrapMode: Text.Wrap
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption1
                        color: Theme.secondaryText
                    }
                }
            }
            Repeater {
                model: page.model.hotkeyRoad
                Rectangle {
                    id: roadNotice
                    required property string road
                    required property string title
                    required property string status
                    required property bool available
                    required property string advice
                    required property string command
                    required property bool commandCopied
                    // A road that works with a note informs; one that does not work warns.
                    readonly property color tint: available ? ThemeColors.notice : ThemeColors.warning
                    objectName: "hotkeyRoadNotice"
                    Layout.fillWidth: true
                    implicitHeight: roadRow.implicitHeight + 24
                    radius: 10
                    color: page.withAlpha(tint, 0.08)
                    border.width: 0.5
                    border.color: page.withAlpha(tint, 0.25)
                    RowLayout {
                        id: roadRow
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 10
                        SymbolIcon {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            symbol: roadNotice.available ? "info.circle.fill" : "exclamationmark.triangle.fill"
                            color: roadNotice.tint
                            pointSize: Theme.callout
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: roadNotice.title
                                font.family: Theme.roundedFamily
                                font.pixelSize: Theme.caption1
                                font.weight: Font.DemiBold
                                color: Theme.primaryText
                            }
                            Text {
                                objectName: "hotkeyRoadStatus"
                                Layout.fillWidth: true
                                text: roadNotice.status
                                wrapMode: Text.Wrap
                                font.family: Theme.roundedFamily
                                font.pixelSize: Theme.caption1
                                color: Theme.secondaryText
                            }
                            ToggleCommandAdvice {
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                uiLocale: page.uiLocale
                                text: roadNotice.advice
                                command: roadNotice.command
                                copied: roadNotice.commandCopied
                                onCopyRequested: page.model.hotkeyRoad.copyCommand(roadNotice.road)
                            }
                        }
                    }
                }
            }
        }

        SettingsSection {
            objectName: "instructionsSection"
            symbol: "hand.raised"
            title: page.tr("hotkey.instructions")
            SettingsCard {
                verticalInset: 0
                horizontalInset: 0
                InstructionRow {
                    symbol: "hand.point.down.fill"; tint: ThemeColors.warning
                    title: page.tr("hotkey.op_hold_key"); detail: page.tr("hotkey.op_hold_key_desc")
                }
                RowDivider {}
                InstructionRow {
                    symbol: "mic.fill"; tint: ThemeColors.green
                    title: page.tr("hotkey.op_speak"); detail: page.tr("hotkey.op_speak_desc")
                }
                RowDivider {}
                InstructionRow {
                    symbol: "hand.raised.fill"; tint: ThemeColors.teal
                    title: page.tr("hotkey.op_release_key"); detail: page.tr("hotkey.op_release_key_desc")
                }
            }
        }

        SettingsSection {
            objectName: "translateSection"
            symbol: "globe"
            title: page.tr("hotkey.translate_mode")
            SettingsCard {
                radius: 12
                verticalInset: 14
                horizontalInset: 14
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    Tile { Layout.alignment: Qt.AlignTop; symbol: "character.bubble"; tint: ThemeColors.accent }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Row {
                            spacing: 6
                            KeyChip { text: "Shift" }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "+"
                                font.pixelSize: 13
                                font.bold: true
                                color: Theme.tertiaryText
                            }
                            KeyChip { objectName: "hotkeyChip"; text: page.model.shortLabel }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: page.tr("hotkey.translate_mode_desc")
                            wrapMode: Text.Wrap
                            font.family: Theme.roundedFamily
                            font.pixelSize: Theme.caption1
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }
    }

    component Tile: Rectangle {
        id: tile
        property string symbol
        property color tint
        implicitWidth: 38
        implicitHeight: 38
        radius: 10
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        SymbolIcon { anchors.centerIn: parent; symbol: tile.symbol; color: tile.tint; pointSize: 16 }
    }
    component InstructionRow: RowLayout {
        id: instruction
        property string symbol
        property color tint
        property string title
        property string detail
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 14
        Tile { Layout.leftMargin: 14; symbol: instruction.symbol; tint: instruction.tint }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 14
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: instruction.title
                wrapMode: Text.Wrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Text {
                Layout.fillWidth: true
                text: instruction.detail
                wrapMode: Text.Wrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
            }
        }
    }
    component RowDivider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 52
        implicitHeight: 1
        color: Theme.separator
    }
    component StepItem: Column {
        id: step
        property string symbol
        property color tint
        property string title
        spacing: 6
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            radius: 20
            color: Qt.rgba(step.tint.r, step.tint.g, step.tint.b, 0.12)
            SymbolIcon { anchors.centerIn: parent; symbol: step.symbol; color: step.tint; pointSize: 16 }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: step.title
            font.family: Theme.roundedFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Qt.rgba(step.tint.r, step.tint.g, step.tint.b, 0.9)
        }
    }
    component StepArrow: Item {
        implicitWidth: arrow.implicitWidth
        implicitHeight: 40
        SymbolIcon {
            id: arrow
            anchors.centerIn: parent
            symbol: "chevron.right"
            color: Theme.tertiaryText
            pointSize: 11
        }
    }
    component KeyChip: Rectangle {
        property alias text: chipText.text
        implicitWidth: chipText.implicitWidth + 16
        implicitHeight: chipText.implicitHeight + 8
        radius: 6
        color: Theme.thinMaterial
        border.width: 0.5
        border.color: Qt.rgba(ThemeColors.accent.r, ThemeColors.accent.g, ThemeColors.accent.b, 0.3)
        Text {
            id: chipText
            anchors.centerIn: parent
            font.family: Theme.roundedFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: ThemeColors.accent
        }
    }
}
