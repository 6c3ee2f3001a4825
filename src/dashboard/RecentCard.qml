import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The newest dictated texts, or a hint on how to dictate while there are none.
ColumnLayout {
    id: root
    required property QtObject dashboard
    readonly property string uiLocale: Localizer.locale
    readonly property int records: dashboard.recordCount

    spacing: 12
    RowLayout {
        Layout.fillWidth: true
        Text {
            text: Localizer.text("dashboard.recent_recognition", root.uiLocale)
            font.pixelSize: Theme.headline; font.weight: Font.DemiBold; font.family: Theme.roundedFamily
            color: Theme.primaryText
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "recentCount"
            visible: root.records > 0
            text: root.dashboard.countText(root.records, "records", root.uiLocale)
            font.pixelSize: Theme.caption1
            color: Theme.tertiaryText
        }
    }

    Card {
        objectName: "recentList"
        visible: root.records > 0
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: 14
        Column {
            id: rows
            width: parent.width
            Repeater {
                objectName: "recentRows"
                model: root.dashboard.recent
                RowLayout {
                    width: rows.width
                    height: implicitHeight + 18
                    spacing: 10
                    Rectangle {
                        Layout.leftMargin: 14
                        implicitWidth: 6; implicitHeight: 6; radius: 3
                        color: index === 0 ? ThemeColors.accent : ThemeColors.border
                    }
                    Text {
                        objectName: "recentText"
                        Layout.fillWidth: true
                        text: model.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        font.pixelSize: Theme.body; font.family: Theme.roundedFamily
                        color: Theme.primaryText
                        opacity: index === 0 ? 1 : 0.8
                    }
                    Text {
                        text: root.dashboard.countText(model.characterCount, "characters", root.uiLocale)
                        font.pixelSize: Theme.caption2; font.family: Theme.monospacedFamily
                        color: Theme.tertiaryText
                        opacity: 0.7
                    }
                    Text {
                        Layout.rightMargin: 14
                        text: model.shortTime
                        font.pixelSize: Theme.caption2; font.family: Theme.monospacedFamily
                        color: Theme.tertiaryText
                    }
                }
            }
        }
    }

    Card {
        objectName: "recentEmpty"
        visible: root.records === 0
        Layout.fillWidth: true
        implicitHeight: empty.implicitHeight + 56
        radius: 14
        ColumnLayout {
            id: empty
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "waveform.badge.mic"
                color: Qt.rgba(ThemeColors.accentLight.r, ThemeColors.accentLight.g, ThemeColors.accentLight.b, 0.4)
                pointSize: 32
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: Localizer.text("dashboard.empty", root.uiLocale)
                font.pixelSize: Theme.subheadline; font.weight: Font.Medium; font.family: Theme.roundedFamily
                color: Theme.tertiaryText
            }
            Text {
                objectName: "emptyHint"
                Layout.alignment: Qt.AlignHCenter
                text: root.dashboard.emptyHint(Settings.hotkeyType, root.uiLocale)
                font.pixelSize: Theme.caption1
                color: Theme.tertiaryText
                opacity: 0.7
            }
        }
    }
}
