import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services

// Where the first-run onboarding goes. Until it exists, one step: a button that completes it.
Item {
    implicitWidth: 520
    implicitHeight: 420

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 14
        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/ParlendoAi/App/appicon.svg"
            sourceSize: Qt.size(96, 96)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Localizer.text("app.name", Localizer.locale)
            font.pixelSize: Theme.largeTitle
            font.weight: Font.Bold
            color: Theme.primaryText
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Localizer.text("onboarding.slot.message", Localizer.locale)
            font.pixelSize: Theme.body
            color: Theme.secondaryText
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: Localizer.text("onboarding.slot.start", Localizer.locale)
            onClicked: Settings.onboardingCompleted = true
        }
    }
}
