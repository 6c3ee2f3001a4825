import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// A section's header: the accent bar, the section's symbol and its title, with 4 below.
Item {
    id: header
    property string symbol
    property string title

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 4

    RowLayout {
        id: row
        width: header.width
        spacing: 8
        Rectangle {
            Layout.preferredWidth: 3
            Layout.preferredHeight: 16
            radius: 2
            color: ThemeColors.accent
        }
        SymbolIcon {
            symbol: header.symbol
            pointSize: 12
            color: ThemeColors.accent
            opacity: 0.8
        }
        Text {
            objectName: "sectionTitle"
            Layout.fillWidth: true
            text: header.title
            elide: Text.ElideRight
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
            color: Theme.primaryText
            opacity: 0.85
            Accessible.role: Accessible.Heading
        }
    }
}
