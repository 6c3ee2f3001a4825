import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.App

// One row of the storage sheet: check box (not for a drill-down row), icon, name, description,
// size badge and, for a drill-down row, a chevron. The whole card is the click target.
AbstractButton {
    id: row

    required property string category
    required property string name
    required property string description
    required property string symbol
    required property color tint
    required property bool selected
    required property bool hasDrillDown
    required property string sizeText

    objectName: "categoryRow_" + category
    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 10
    bottomPadding: 10

    background: Rectangle {
        radius: 10
        color: Theme.thinMaterial
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: row.selected ? Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.06)
                                : "transparent"
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 0.5
            border.color: row.selected ? Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.3)
                                       : Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.4)
        }
    }

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            objectName: "checkBox"
            visible: !row.hasDrillDown
            implicitWidth: 20
            implicitHeight: 20
            radius: 5
            color: row.selected ? Theme.colors.accent : "transparent"
            border.width: 1.5
            border.color: row.selected ? Theme.colors.accent : Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g,
                                                                        Theme.secondaryText.b, 0.4)
            SymbolIcon {
                anchors.centerIn: parent
                visible: row.selected
                symbol: "checkmark"
                color: "white"
                pointSize: 11
            }
        }
        CategoryIcon { symbol: row.symbol; tint: row.tint }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.name
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                color: Theme.primaryText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                text: row.description
                font.pixelSize: Theme.caption1
                color: Theme.tertiaryText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Rectangle {
            objectName: "sizeBadge"
            visible: row.sizeText !== ""
            implicitWidth: sizeLabel.implicitWidth + 16
            implicitHeight: sizeLabel.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.08)
            Label {
                id: sizeLabel
                anchors.centerIn: parent
                text: row.sizeText
                font.family: Theme.monospacedFamily
                font.pixelSize: Theme.caption1
                font.weight: Font.Medium
                color: Theme.secondaryText
            }
        }
        SymbolIcon {
            visible: row.hasDrillDown
            symbol: "chevron.right"
            color: Theme.tertiaryText
            pointSize: 12
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
