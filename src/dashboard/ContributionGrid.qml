import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The year-long heat map: title and legend over a card of weekday labels, month labels and the
// week columns. Geometry and fills come from the grid model.
ColumnLayout {
    id: root
    required property QtObject grid
    readonly property string uiLocale: Localizer.locale
    readonly property color green: Qt.rgba(0.2, 0.78, 0.35, 1)

    function tint(opacity) { return Qt.rgba(green.r, green.g, green.b, opacity) }
    function faint() { return Qt.rgba(Theme.primaryText.r, Theme.primaryText.g, Theme.primaryText.b, 0.05) }

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: Localizer.text("dashboard.usage_stats", root.uiLocale)
            font.pixelSize: Theme.headline; font.weight: Font.DemiBold; font.family: Theme.roundedFamily
            color: Theme.primaryText
        }
        Item { Layout.fillWidth: true }
        Row {
            Layout.rightMargin: 4
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Localizer.text("contribution.less", root.uiLocale)
                font.pixelSize: 10; color: Theme.tertiaryText
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Repeater {
                    model: [0, 0.25, 0.45, 0.7, 1]
                    Rectangle {
                        width: 10; height: 10; radius: 2
                        color: modelData === 0 ? root.faint() : root.tint(modelData)
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Localizer.text("contribution.more", root.uiLocale)
                font.pixelSize: 10; color: Theme.tertiaryText
            }
        }
    }

    Card {
        Layout.fillWidth: true
        Layout.preferredHeight: 111 + 32
        Row {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 6
            Column {
                width: 28
                spacing: 3
                Item { width: 28; height: 15 }
                Repeater {
                    model: ["", "weekday.mon", "", "weekday.wed", "", "weekday.fri", ""]
                    Text {
                        width: 28; height: 10
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.length > 0 ? Localizer.text(modelData, root.uiLocale) : ""
                        font.pixelSize: 9; color: Theme.tertiaryText
                    }
                }
            }
            Item {
                id: area
                width: parent.width - 34
                height: parent.height
                // Worked out again when the weeks arrive, not only when the width changes.
                readonly property real columnSpacing: { root.grid.columnCount; return root.grid.columnSpacing(parent.width) }

                Repeater {
                    id: monthLabels
                    objectName: "monthLabels"
                    model: { root.grid.columnCount; return root.grid.monthLabels(root.uiLocale) }
                    // A month whose name would run into the next month's (or out of the card) shows
                    // none: a narrow card, a long name or the year's first, partial month.
                    Text {
                        required property var modelData
                        required property int index
                        readonly property real room: index + 1 < monthLabels.count
                                                     ? monthLabels.model[index + 1].offset * (10 + area.columnSpacing) - x
                                                     : area.width - x
                        objectName: "monthLabel"
                        x: modelData.offset * (10 + area.columnSpacing)
                        visible: implicitWidth + 2 <= room
                        height: 15
                        text: modelData.label
                        font.pixelSize: 10; font.weight: Font.Medium; color: Theme.tertiaryText
                    }
                }
                Grid {
                    objectName: "weekColumns"
                    y: 23
                    flow: Grid.TopToBottom
                    rows: 7
                    rowSpacing: 3
                    columnSpacing: area.columnSpacing
                    Repeater {
                        model: root.grid
                        Rectangle {
                            width: 10; height: 10; radius: 2
                            opacity: model.isFuture ? 0 : 1
                            color: model.count === 0 ? root.faint() : root.tint(model.fillOpacity)
                            border.width: model.isToday ? 1 : 0
                            border.color: ThemeColors.accent
                        }
                    }
                }
            }
        }
    }
}
