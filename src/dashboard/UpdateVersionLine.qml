import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The update sheet's stand-in without the app's update view: the offered version and a close
// button. Loaded from its file only when that sheet shows.
ColumnLayout {
    required property QtObject dashboard
    spacing: 16
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: dashboard.updateVersionText(Localizer.locale)
        font.pixelSize: Theme.title3; font.weight: Font.DemiBold
        color: Theme.primaryText
    }
    Button {
        Layout.alignment: Qt.AlignHCenter
        text: Localizer.text("common.close", Localizer.locale)
        onClicked: dashboard.showUpdateSheet = false
    }
}
