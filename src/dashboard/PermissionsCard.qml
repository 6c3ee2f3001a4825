import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The two permissions, each with its state and, while missing, a button to the settings that grant
// it; under them the desktop's roads that do not work in this session, each with why and what the
// user can do, such as the desktop shortcut to bind where there is no hotkey (none in an X11
// session, where all of them work).
ColumnLayout {
    id: root
    required property QtObject dashboard
    readonly property string uiLocale: Localizer.locale

    spacing: 12
    Text {
        text: Localizer.text("dashboard.permissions", root.uiLocale)
        font.pixelSize: Theme.headline; font.weight: Font.DemiBold; font.family: Theme.roundedFamily
        color: Theme.primaryText
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        PermissionRow {
            objectName: "microphoneRow"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            titleKey: "settings.microphone"
            symbol: "mic.fill"
            granted: root.dashboard.micGranted
            anchor: "Privacy_Microphone"
        }
        PermissionRow {
            objectName: "accessibilityRow"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            titleKey: "settings.accessibility"
            symbol: "accessibility"
            granted: root.dashboard.accessibilityGranted
            anchor: "Privacy_Accessibility"
        }
    }

    Card {
        objectName: "desktopRoadsCard"
        Layout.fillWidth: true
        visible: roadRows.count > 0
        implicitHeight: roadsColumn.implicitHeight + 32
        // A positioner, not a layout: Qt 6.4's layouts crash when a row leaves while they arrange,
        // and a road becomes available (its row leaves) as its desktop answers.
        Column {
            id: roadsColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14
            Repeater {
                id: roadRows
                model: root.dashboard.unavailableRoads
                RoadRow {}
            }
        }
    }

    component RoadRow: RowLayout {
        id: roadRow
        required property string road
        required property string title
        required property string status
        required property string symbol
        required property string advice
        required property string command
        required property bool commandCopied
        objectName: road + "Road"
        width: parent ? parent.width : 0
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 34; implicitHeight: 34; radius: 10
            color: Qt.rgba(ThemeColors.warning.r, ThemeColors.warning.g, ThemeColors.warning.b, 0.12)
            SymbolIcon { anchors.centerIn: parent; symbol: roadRow.symbol; color: ThemeColors.warning; pointSize: 14 }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: roadRow.title
                font.pixelSize: Theme.subheadline; font.weight: Font.Medium; font.family: Theme.roundedFamily
                color: Theme.primaryText
            }
            Text {
                objectName: "status"
                Layout.fillWidth: true
                text: roadRow.status
                wrapMode: Text.Wrap
                font.pixelSize: Theme.caption1; font.family: Theme.roundedFamily
                color: Theme.secondaryText
            }
            ToggleCommandAdvice {
                Layout.fillWidth: true
                Layout.topMargin: 4
                uiLocale: root.uiLocale
                text: roadRow.advice
                command: roadRow.command
                copied: roadRow.commandCopied
                onCopyRequested: root.dashboard.unavailableRoads.copyCommand(roadRow.road)
            }
        }
    }

    component PermissionRow: Card {
        id: row
        property string titleKey
        property string symbol
        property bool granted
        property string anchor
        readonly property color statusColor: granted ? ThemeColors.success : ThemeColors.failure

        implicitHeight: content.implicitHeight + 32
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Rectangle {
                implicitWidth: 34; implicitHeight: 34; radius: 10
                color: Qt.rgba(row.statusColor.r, row.statusColor.g, row.statusColor.b, 0.12)
                SymbolIcon { anchors.centerIn: parent; symbol: row.symbol; color: row.statusColor; pointSize: 14 }
            }
            // Takes what the button leaves; a long word wraps where the window is narrow.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    Layout.fillWidth: true
                    text: Localizer.text(row.titleKey, root.uiLocale)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.subheadline; font.weight: Font.Medium; font.family: Theme.roundedFamily
                    color: Theme.primaryText
                }
                Text {
                    objectName: "status"
                    Layout.fillWidth: true
                    text: row.granted ? Localizer.text("common.granted", root.uiLocale)
                                      : Localizer.text("common.not_granted", root.uiLocale)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.caption1; font.family: Theme.roundedFamily
                    color: row.statusColor
                }
            }
            BareButton {
                id: grant
                objectName: "grantButton"
                visible: !row.granted
                text: Localizer.text("onboarding.permissions.grant", root.uiLocale)
                implicitWidth: grantLabel.implicitWidth + 20
                implicitHeight: Math.max(22, grantLabel.implicitHeight + 8)
                onClicked: root.dashboard.openPrivacySettings(row.anchor, root.uiLocale)
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: ThemeColors.accent
                    opacity: grant.down ? 0.8 : 1
                }
                Text {
                    id: grantLabel
                    anchors.centerIn: parent
                    text: grant.text
                    font.pixelSize: Theme.caption1
                    font.weight: Font.Medium
                    color: "white"
                }
            }
        }
    }
}
