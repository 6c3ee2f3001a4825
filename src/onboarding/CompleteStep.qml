import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Step 5: a check mark that springs in, the chosen hotkey, and the start button that finishes.
ColumnLayout {
    id: step
    required property QtObject model

    spacing: 24

    Item { Layout.fillHeight: true }
    SymbolIcon {
        objectName: "checkmark"
        Layout.alignment: Qt.AlignHCenter
        symbol: "checkmark.circle.fill"
        color: Theme.colors.accent
        pointSize: 72
        scale: step.model.showCheckmark ? 1 : 0.3
        opacity: step.model.showCheckmark ? 1 : 0
        Behavior on scale {
            SpringAnimation { spring: step.model.checkmarkSpring; damping: step.model.checkmarkDamping; epsilon: 0.001 }
        }
        Behavior on opacity {
            SpringAnimation { spring: step.model.checkmarkSpring; damping: step.model.checkmarkDamping; epsilon: 0.001 }
        }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: Localizer.text("onboarding.complete.title", Localizer.locale)
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.title1
        font.weight: Font.Bold
        color: Theme.primaryText
    }
    Text {
        objectName: "completeSubtitle"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 440
        text: step.model.completeSubtitle
        wrapMode: Text.WordWrap
        font.family: Theme.roundedFamily
        font.pixelSize: Theme.body
        color: Theme.secondaryText
    }
    AccentButton {
        objectName: "startButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        large: true
        text: Localizer.text("onboarding.complete.start", Localizer.locale)
        onClicked: step.model.finishOnboarding()
    }
    Item { Layout.fillHeight: true }
}
