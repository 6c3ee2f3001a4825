import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Step 3: the dictation hotkey, applied the moment it is picked, over a still picture of its use;
// where the desktop session gives the hotkey no road, why, and the desktop shortcut to bind instead.
ColumnLayout {
    id: step
    required property QtObject model

    spacing: 24

    Item { Layout.fillHeight: true }
    StepHeader {
        title: Localizer.text("onboarding.hotkey.title", Localizer.locale)
        subtitle: Localizer.text("onboarding.hotkey.subtitle", Localizer.locale)
    }
    // The hold-to-speak picture gives way to the notice where holding the key does nothing.
    ColumnLayout {
        objectName: "hotkeyIllustration"
        visible: roadNotices.count === 0
        Layout.alignment: Qt.AlignHCenter
        spacing: 16
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 130
            implicitHeight: 75
            Rectangle {
                y: 5
                width: 130
                height: 70
                radius: 18
                color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.18)
            }
            // The gradient border: a gradient fill under an inset face.
            Rectangle {
                width: 130
                height: 70
                radius: 16
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.6) }
                    GradientStop { position: 1.0; color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.4) }
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 1.5
                    radius: 14.5
                    color: Theme.windowBackground
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: Theme.thinMaterial
                    }
                }
            }
            Column {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -2
                spacing: 2
                Text {
                    objectName: "keyCap"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, 110)
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    text: step.model.keyCapText
                    font.family: Theme.roundedFamily
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    color: Theme.colors.accent
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    objectName: "holdToSpeakCaption"
                    width: Math.min(implicitWidth, 110)
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    text: Localizer.text("onboarding.hotkey.hold_to_speak", Localizer.locale)
                    font.family: Theme.roundedFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.letterSpacing: 0.3
                    color: Theme.tertiaryText
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            DemoStep { symbol: "hand.point.down.fill"; tint: Theme.colors.warning; text: Localizer.text("onboarding.hotkey.step.hold", Localizer.locale) }
            Chevron {}
            DemoStep { symbol: "mic.fill"; tint: Theme.colors.green; text: Localizer.text("onboarding.hotkey.step.speak", Localizer.locale) }
            Chevron {}
            DemoStep { symbol: "arrow.up.circle.fill"; tint: Theme.colors.teal; text: Localizer.text("onboarding.hotkey.step.release", Localizer.locale) }
        }
    }
    OptionRow {
        objectName: "hotkeyRow"
        Layout.leftMargin: 40
        Layout.rightMargin: 40
        symbol: "keyboard"
        label: Localizer.text("sidebar.hotkey", Localizer.locale)
        options: step.model.hotkeyOptions
        selected: step.model.selectedHotkey
        onPicked: (value) => step.model.selectedHotkey = value
    }
    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 60
        Layout.rightMargin: 60
        text: Localizer.text("onboarding.hotkey.hint", Localizer.locale)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.caption1
        color: Theme.tertiaryText
    }
    Repeater {
        id: roadNotices
        model: step.model.hotkeyRoad
        Rectangle {
            id: roadNotice
            required property string road
            required property string status
            required property string advice
            required property string command
            required property bool commandCopied
            objectName: "hotkeyRoadNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            implicitHeight: noticeRow.implicitHeight + 24
            radius: 10
            color: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.08)
            border.width: 0.5
            border.color: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.25)
            RowLayout {
                id: noticeRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    symbol: "exclamationmark.triangle.fill"
                    color: Theme.colors.warning
                    pointSize: Theme.callout
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: roadNotice.status
                        wrapMode: Text.Wrap
                        font.family: Theme.roundedFamily
                        font.pixelSize: Theme.caption1
                        color: Theme.secondaryText
                    }
                    ToggleCommandAdvice {
                        Layout.fillWidth: true
                        uiLocale: Localizer.locale
                        text: roadNotice.advice
                        command: roadNotice.command
                        copied: roadNotice.commandCopied
                        onCopyRequested: step.model.hotkeyRoad.copyCommand(roadNotice.road)
                    }
                }
            }
        }
    }
    Item { Layout.fillHeight: true }

    component DemoStep: Column {
        id: demo
        property string symbol
        property color tint
        property string text
        spacing: 6
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            radius: 20
            color: Qt.rgba(demo.tint.r, demo.tint.g, demo.tint.b, 0.12)
            SymbolIcon { anchors.centerIn: parent; symbol: demo.symbol; color: demo.tint; pointSize: 16 }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: demo.text
            font.family: Theme.roundedFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Qt.rgba(demo.tint.r, demo.tint.g, demo.tint.b, 0.9)
        }
    }
    component Chevron: SymbolIcon {
        Layout.bottomMargin: 14
        symbol: "chevron.right"
        color: Theme.tertiaryText
        pointSize: 11
    }
}
