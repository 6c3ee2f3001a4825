import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services

// The page of a sidebar row whose page is not built yet: its title and a short note.
Item {
    id: page
    required property string titleKey

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 10
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "hammer.fill"
            color: Theme.tertiaryText
            pointSize: 28
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Localizer.text(page.titleKey, Localizer.locale)
            font.pixelSize: Theme.title2
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Localizer.text("page.not_built", Localizer.locale)
            font.pixelSize: Theme.body
            color: Theme.secondaryText
        }
    }
}
