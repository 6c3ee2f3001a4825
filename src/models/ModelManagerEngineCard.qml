import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// One engine's card: icon tile, marks (chosen, recommended), name, subtitle and tags. A disabled
// card (an engine this desktop lacks) is dimmed and takes no click.
ModelManagerPanel {
    id: card
    required property var engine
    readonly property string uiLocale: Localizer.locale
    readonly property color shadowColor: ThemeColors.shadow
    signal chosen(string engineId)

    readonly property bool capsuleBesideIcon: 36 + topRow.spacing + capsuleSize.implicitWidth <= column.width
    selected: engine.selected
    opacity: engine.enabled ? 1 : 0.5
    implicitHeight: column.implicitHeight + 28

    // A soft shadow below the card, drawn as a faint offset outline.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: parent.radius
        color: Qt.rgba(card.shadowColor.r, card.shadowColor.g, card.shadowColor.b, card.selected ? 0.08 : 0.04)
    }

    ColumnLayout {
        id: column
        objectName: "engineCardContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 10

        RowLayout {
            id: topRow
            Layout.fillWidth: true
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 36
                implicitHeight: 36
                radius: 8
                color: Qt.rgba(card.engine.color.r, card.engine.color.g, card.engine.color.b, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: card.engine.symbol
                    color: card.engine.color
                    pointSize: 15
                }
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 4
                SymbolIcon {
                    objectName: "selectedMark"
                    Layout.alignment: Qt.AlignRight
                    visible: card.engine.selected
                    symbol: "checkmark.circle.fill"
                    color: ThemeColors.accent
                    pointSize: 16
                }
                RecommendedCapsule {
                    objectName: "recommendedCapsule"
                    Layout.alignment: Qt.AlignRight
                    visible: card.engine.recommended && card.capsuleBesideIcon
                }
            }
        }
        // Where the card is too narrow for the capsule beside the icon, it takes a line of its own.
        RecommendedCapsule {
            objectName: "recommendedCapsuleBelow"
            Layout.alignment: Qt.AlignRight
            visible: card.engine.recommended && !card.capsuleBesideIcon
        }
        Text {
            text: card.engine.name
            color: Theme.primaryText
            font.pixelSize: Theme.body
            font.weight: Font.DemiBold
            Layout.fillWidth: true
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
        Text {
            text: card.engine.subtitle
            color: Theme.secondaryText
            font.pixelSize: Theme.caption1
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Flow {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: card.engine.tags
                ModelManagerBadge {
                    required property var modelData
                    text: modelData.label
                    textColor: modelData.color
                    fill: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b, 0.1)
                    pixelSize: 9
                    bold: false
                    horizontalPadding: 5
                    verticalPadding: 2
                    radius: height / 2
                }
            }
        }
    }

    RecommendedCapsule {
        id: capsuleSize  // measures the capsule only
        visible: false
    }

    MouseArea {
        anchors.fill: parent
        enabled: card.engine.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: card.chosen(card.engine.id)
    }

    component RecommendedCapsule: Rectangle {
        implicitWidth: capsuleRow.implicitWidth + 10
        implicitHeight: capsuleRow.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(1.0, 0.7, 0.1, 1)
        Row {
            id: capsuleRow
            anchors.centerIn: parent
            spacing: 2
            SymbolIcon { symbol: "star.fill"; color: "white"; pointSize: 7; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: Localizer.text("models.recommended", Localizer.locale)
                color: "white"
                font.pixelSize: 9
                font.bold: true
            }
        }
    }
}
