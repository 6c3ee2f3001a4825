import QtQuick
import QtQuick.Layouts
import ParlendoAi.App
import ParlendoAi.Onboarding as Onboarding

// The what's-new sheet's content, 440 by 440. The shell closes its sheet on model.dismissRequested.
Rectangle {
    id: sheet
    required property var model
    width: 440
    height: 440
    color: Theme.windowBackground
    // The features' own colours, the same in every palette.
    readonly property var featureColors: ({
        "purple": Qt.rgba(0.686, 0.322, 0.871, 1),
        "blue": Qt.rgba(0, 0.478, 1, 1),
        "orange": Qt.rgba(1, 0.584, 0, 1),
        "green": Qt.rgba(0.204, 0.78, 0.349, 1)
    })

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: sheet.model.hasRelease

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 16
            spacing: 6
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: sheet.model.title
                textFormat: Text.PlainText
                font.pixelSize: Theme.title1
                font.bold: true
                font.family: Theme.roundedFamily
                color: Theme.primaryText
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: sheet.model.versionLine
                textFormat: Text.PlainText
                font.pixelSize: Theme.body
                font.family: Theme.roundedFamily
                color: Theme.secondaryText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 36
            Layout.rightMargin: 36
            spacing: 8
            Repeater {
                model: sheet.model
                Rectangle {
                    id: row
                    required property string icon
                    required property string iconColor
                    required property string title
                    required property string description
                    readonly property color tint: sheet.featureColors[iconColor]
                    Layout.fillWidth: true
                    implicitHeight: rowContent.implicitHeight + 18
                    radius: 12
                    color: Theme.thinMaterial
                    border.width: 0.5
                    border.color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.3)
                    RowLayout {
                        id: rowContent
                        anchors.fill: parent
                        anchors.margins: 9
                        spacing: 14
                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 10
                            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.12)
                            SymbolIcon { anchors.centerIn: parent; symbol: row.icon; color: row.tint; pointSize: 18 }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.body
                                font.weight: Font.Medium
                                font.family: Theme.roundedFamily
                                color: Theme.primaryText
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.description
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.subheadline
                                color: Theme.secondaryText
                            }
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }

        Onboarding.AccentButton {
            objectName: "continue"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 20
            large: true
            text: sheet.model.continueText
            onClicked: sheet.model.markShownAndDismiss()
        }
    }
}
