import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A settings card: its content inset 8 vertically and 14 horizontally on a translucent rounded
// panel with a thin border. The content is the card's children, in a column (give them
// Layout.fillWidth: true). A clickable card is one button as a whole.
Rectangle {
    id: card
    default property alias content: column.data
    property bool clickable: false
    signal clicked()
    property real verticalInset: 8
    property real horizontalInset: 14

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 2 * horizontalInset
    implicitHeight: column.implicitHeight + 2 * verticalInset
    radius: 10
    color: Theme.thinMaterial
    border.width: 0.5
    border.color: Qt.rgba(ThemeColors.border.r, ThemeColors.border.g, ThemeColors.border.b,
                          ThemeColors.border.a * 0.4)

    ColumnLayout {
        id: column
        x: card.horizontalInset
        y: card.verticalInset
        width: card.width - 2 * card.horizontalInset
        spacing: 0
    }

    TapHandler {
        enabled: card.clickable
        onTapped: card.clicked()
    }
    HoverHandler {
        enabled: card.clickable
        cursorShape: Qt.PointingHandCursor
    }
}
