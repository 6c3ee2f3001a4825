import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// Step 0: the app's icon, its name and tagline, and three things it does.
ColumnLayout {
    spacing: 24

    Item { Layout.fillHeight: true }
    Item {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 96
        implicitHeight: 100
        // A soft accent glow below the icon, drawn as a gradient (no shader effects here).
        Rectangle {
            x: -8
            y: 0
            width: 112
            height: 112
            radius: 56
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.75; color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.22) }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }
        Image {
            objectName: "appIcon"
            width: 96
            height: 96
            source: "qrc:/ParlendoAi/App/appicon.svg"
            sourceSize: Qt.size(192, 192)
            smooth: true
        }
    }
    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Localizer.text("onboarding.welcome.title", Localizer.locale)
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.title1
            font.weight: Font.Bold
            color: Theme.primaryText
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Localizer.text("onboarding.welcome.tagline", Localizer.locale)
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            color: Theme.secondaryText
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 16
        FeatureCard { symbol: "waveform"; text: Localizer.text("onboarding.welcome.feature.offline", Localizer.locale) }
        FeatureCard { symbol: "lock.shield"; text: Localizer.text("onboarding.welcome.feature.privacy", Localizer.locale) }
        FeatureCard { symbol: "globe"; text: Localizer.text("onboarding.welcome.feature.languages", Localizer.locale) }
    }
    Item { Layout.fillHeight: true }

    component FeatureCard: CardBackground {
        id: feature
        property string symbol
        property string text

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        implicitHeight: featureContent.implicitHeight + 32
        ColumnLayout {
            id: featureContent
            anchors.fill: parent
            anchors.topMargin: 16
            anchors.bottomMargin: 16
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 10
            StatusIcon { Layout.alignment: Qt.AlignHCenter; symbol: feature.symbol }
            Text {
                Layout.fillWidth: true
                text: feature.text
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.caption1
                color: Theme.secondaryText
            }
        }
    }
}
