import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services

// One page row: icon tile, title, and the status dot of the voice-input row.
Item {
    id: row
    required property var sidebarModel
    required property string itemId
    required property bool selected
    // 0 → 1 and back while the pulse swings; 1 once it stopped swinging.
    required property real swing
    signal clicked()

    readonly property var look: {
        sidebarModel.stateText; sidebarModel.pulse; ThemeColors.accent  // what a row's look is made of
        return sidebarModel.row(itemId)
    }
    readonly property bool recording: look.recording === true
    readonly property real pulseAmount: !recording ? 0 : (sidebarModel.swinging ? swing : (sidebarModel.pulse ? 1 : 0))
    readonly property real iconScale: 1 + 0.06 * pulseAmount
    readonly property real dotOpacity: recording ? 0.35 + 0.65 * pulseAmount : 0.8

    Accessible.role: Accessible.ListItem
    Accessible.name: title.text
    Accessible.selected: selected
    Accessible.focusable: true
    Accessible.onPressAction: row.clicked()
    activeFocusOnTab: true
    Keys.onSpacePressed: row.clicked()
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    implicitHeight: 30 + 6
    implicitWidth: 160

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 6
        color: row.selected ? Qt.rgba(ThemeColors.accent.r, ThemeColors.accent.g, ThemeColors.accent.b, 0.22) : (hover.hovered ? Theme.quaternaryFill : "transparent")
        border.width: row.activeFocus ? 2 : 0
        border.color: Theme.colors.accentLight
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        spacing: 9

        Rectangle {
            objectName: "icon"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: 6
            color: row.look.iconColor
            scale: row.iconScale
            SymbolIcon {
                anchors.centerIn: parent
                symbol: row.look.symbol
                color: "white"
                pointSize: 11.5
            }
        }
        Text {
            id: title
            Layout.fillWidth: true
            text: Localizer.text(row.look.titleKey, Localizer.locale)
            font.pixelSize: 14
            color: Theme.primaryText
            opacity: 0.7
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            objectName: "dot"
            visible: row.look.active === true
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6
            radius: 3
            color: row.look.dotColor
            opacity: row.dotOpacity
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.clicked() }
}
