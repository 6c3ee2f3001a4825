import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

// The privacy page: what stays on this computer, what goes over the network and how to check it.
// Static; every text follows the interface language.
Flickable {
    id: page

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 56
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOff }

    ColumnLayout {
        id: column
        x: 28
        y: 28
        width: page.width - 56
        spacing: 28

        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: Localizer.text("sidebar.privacy", Localizer.locale)
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.largeTitle
                font.weight: Font.Bold
                color: Theme.primaryText
            }
            Text {
                Layout.fillWidth: true
                text: Localizer.text("privacy.subtitle", Localizer.locale)
                wrapMode: Text.WordWrap
                font.family: Theme.roundedFamily
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionHeader { symbol: "eye"; text: Localizer.text("privacy.vision.title", Localizer.locale) }
            Card {
                Text {
                    Layout.fillWidth: true
                    text: Localizer.text("privacy.vision.body", Localizer.locale)
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize + 6 + 4
                    font.family: Theme.roundedFamily
                    font.pixelSize: Theme.body
                    color: Theme.secondaryText
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionHeader { symbol: "shield.checkered"; text: Localizer.text("privacy.how.title", Localizer.locale) }
            PointRow {
                symbol: "desktopcomputer"
                tint: Theme.colors.mint
                title: Localizer.text("privacy.how.local_ai.title", Localizer.locale)
                body: Localizer.text("privacy.how.local_ai.body", Localizer.locale)
            }
            PointRow {
                symbol: "network.slash"
                tint: Theme.colors.destructive
                title: Localizer.text("privacy.how.no_upload.title", Localizer.locale)
                body: Localizer.text("privacy.how.no_upload.body", Localizer.locale)
            }
            PointRow {
                symbol: "externaldrive"
                tint: Theme.colors.accent
                title: Localizer.text("privacy.how.local_storage.title", Localizer.locale)
                body: Localizer.text("privacy.how.local_storage.body", Localizer.locale)
            }
            PointRow {
                symbol: "lock.open.laptopcomputer"
                tint: "#ff9500"
                title: Localizer.text("privacy.how.open_models.title", Localizer.locale)
                body: Localizer.text("privacy.how.open_models.body", Localizer.locale)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionHeader { symbol: "checkmark.seal"; text: Localizer.text("privacy.verify.title", Localizer.locale) }
            Card {
                spacing: 14
                StepRow {
                    number: "1"
                    title: Localizer.text("privacy.verify.network.title", Localizer.locale)
                    body: Localizer.text("privacy.verify.network.body", Localizer.locale)
                }
                Divider {}
                StepRow {
                    number: "2"
                    title: Localizer.text("privacy.verify.offline.title", Localizer.locale)
                    body: Localizer.text("privacy.verify.offline.body", Localizer.locale)
                }
                Divider {}
                StepRow {
                    number: "3"
                    title: Localizer.text("privacy.verify.monitor.title", Localizer.locale)
                    body: Localizer.text("privacy.verify.monitor.body", Localizer.locale)
                }
            }
        }
    }

    component SectionHeader: RowLayout {
        id: header
        property string symbol
        property string text
        Layout.bottomMargin: 4
        spacing: 8
        Rectangle { implicitWidth: 3; implicitHeight: 16; radius: 2; color: Theme.colors.accent }
        SymbolIcon {
            symbol: header.symbol
            color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.8)
            pointSize: 12
        }
        Text {
            text: header.text
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
            color: Qt.rgba(Theme.primaryText.r, Theme.primaryText.g, Theme.primaryText.b, 0.85)
        }
    }

    component Card: Rectangle {
        default property alias content: inner.data
        property alias spacing: inner.spacing
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 32
        radius: 12
        color: Theme.thinMaterial
        border.width: 0.5
        border.color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.4)
        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: 16
        }
    }

    component ItemTexts: ColumnLayout {
        property string title
        property string body
        Layout.fillWidth: true
        spacing: 4
        Text {
            Layout.fillWidth: true
            text: parent.title
            wrapMode: Text.WordWrap
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.body
            font.weight: Font.Medium
            color: Theme.primaryText
        }
        Text {
            Layout.fillWidth: true
            text: parent.body
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 4 + 4
            font.family: Theme.roundedFamily
            font.pixelSize: Theme.callout
            color: Theme.secondaryText
        }
    }

    component PointRow: Rectangle {
        id: point
        property string symbol
        property color tint
        property string title
        property string body
        Layout.fillWidth: true
        implicitHeight: pointContent.implicitHeight + 16
        radius: 10
        color: Theme.thinMaterial
        border.width: 0.5
        border.color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.4)
        RowLayout {
            id: pointContent
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 12
            IconTile { Layout.alignment: Qt.AlignTop; symbol: point.symbol; tint: point.tint }
            ItemTexts { title: point.title; body: point.body }
        }
    }

    component StepRow: RowLayout {
        id: stepRow
        property string number
        property string title
        property string body
        Layout.fillWidth: true
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 24
            implicitHeight: 24
            radius: 12
            color: Theme.colors.accent
            Text {
                anchors.centerIn: parent
                text: stepRow.number
                font.family: Theme.roundedFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                color: "white"
            }
        }
        ItemTexts { title: stepRow.title; body: stepRow.body }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }
}
