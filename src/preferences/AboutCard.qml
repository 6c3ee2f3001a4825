import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The about card: the application's tile, name and tagline, then its version and identifier (the
// identifier selectable, for copying).
Rectangle {
    id: card
    required property QtObject view
    required property string uiLocale

    implicitHeight: column.implicitHeight
    radius: 16
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b, ThemeColors.border.a * 0.4)

    // A soft shadow below the card.
    Rectangle {
        z: -1
        x: 0
        y: 2
        width: card.width
        height: card.height
        radius: card.radius
        color: Qt.rgba(ThemeColors.shadow.r, ThemeColors.shadow.g, ThemeColors.shadow.b, 0.08)
    }

    component InfoRow: RowLayout {
        id: info
        property string symbol
        property color tileColor
        property string label
        default property alias value: valueSlot.data
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        spacing: 14
        SettingIconTile { tileColor: info.tileColor; symbol: info.symbol }
        Text {
            text: info.label
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.callout
            font.weight: Font.Medium
            color: Theme.primaryText
        }
        Item { Layout.fillWidth: true }
        Item {
            id: valueSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    ColumnLayout {
        id: column
        width: card.width
        spacing: 0

        RowLayout {
            objectName: "identityRow"
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                radius: 16
                color: Qt.rgba(ThemeColors.accent.r, ThemeColors.accent.g, ThemeColors.accent.b, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "mic.fill"
                    pointSize: 24
                    color: ThemeColors.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    Layout.fillWidth: true
                    text: Localizer.text("app.name", card.uiLocale)
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.title2
                    font.weight: Font.Bold
                    color: Theme.primaryText
                }
                Text {
                    Layout.fillWidth: true
                    text: Localizer.text("settings.app_tagline", card.uiLocale)
                    wrapMode: Text.Wrap
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryText
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.separator
        }
        InfoRow {
            objectName: "versionRow"
            symbol: "app.badge"
            tileColor: ThemeColors.blue
            label: Localizer.text("settings.version", card.uiLocale)
            Text {
                objectName: "versionText"
                text: card.view.versionText
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 48
            Layout.preferredHeight: 1
            color: Theme.separator
        }
        InfoRow {
            objectName: "bundleRow"
            symbol: "barcode"
            tileColor: ThemeColors.accentLight
            label: Localizer.text("settings.bundle_id", card.uiLocale)
            TextEdit {
                objectName: "bundleIdentifier"
                text: card.view.bundleIdentifier.length > 0 ? card.view.bundleIdentifier : "—"
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
                selectionColor: ThemeColors.accentLight
            }
        }
    }
}
