// The dashboard: the hero card, the three counts, the heat map, the permissions, the newest texts
// and the last error. Lays out and binds only; the state is DashboardPage's (the `dashboard`).
//
// The window header shows `headerContent` while this page is shown: the update button, only while
// an update is offered.
import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

Item {
    id: page
    required property QtObject dashboard
    property Component updateSheetContent: null  // the app's update view for the sheet
    readonly property string uiLocale: Localizer.locale
    readonly property string title: Localizer.text("dashboard.title", uiLocale)
    readonly property Component headerContent: dashboard.updateAvailable ? updateButton : null

    Component {
        id: updateButton
        UpdateButton { dashboard: page.dashboard }
    }

    Flickable {
        id: scroller
        objectName: "dashboardScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            objectName: "dashboardColumn"
            x: 28
            y: 28
            width: scroller.width - 56
            spacing: 28

            HeroCard {
                objectName: "heroCard"
                Layout.fillWidth: true
                dashboard: page.dashboard
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                StatCard {
                    objectName: "todayCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    symbol: "text.bubble.fill"
                    symbolColor: ThemeColors.accentLight
                    title: Localizer.text("dashboard.today_recognition", page.uiLocale)
                    value: String(page.dashboard.todayCount)
                    unit: Localizer.text("unit.times", page.uiLocale)
                }
                StatCard {
                    objectName: "recordsCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    symbol: "clock.fill"
                    symbolColor: ThemeColors.blue
                    title: Localizer.text("dashboard.total_records", page.uiLocale)
                    value: String(page.dashboard.recordCount)
                    unit: Localizer.text("unit.records", page.uiLocale)
                }
                StatCard {
                    objectName: "charactersCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    symbol: "textformat.abc"
                    symbolColor: ThemeColors.warning
                    title: Localizer.text("dashboard.total_characters", page.uiLocale)
                    value: String(page.dashboard.characterCount)
                    unit: Localizer.text("unit.characters", page.uiLocale)
                }
            }
            ContributionGrid {
                objectName: "contributionGrid"
                Layout.fillWidth: true
                grid: page.dashboard.grid
            }
            PermissionsCard {
                objectName: "permissionsCard"
                Layout.fillWidth: true
                dashboard: page.dashboard
            }
            RecentCard {
                objectName: "recentCard"
                Layout.fillWidth: true
                dashboard: page.dashboard
            }
            Loader {
                objectName: "errorBox"
                Layout.fillWidth: true
                active: page.dashboard.errorText.length > 0
                visible: active
                sourceComponent: Rectangle {
                    implicitHeight: errorRow.implicitHeight + 28
                    radius: 14
                    color: Qt.rgba(ThemeColors.destructive.r, ThemeColors.destructive.g, ThemeColors.destructive.b, 0.08)
                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 8
                        SymbolIcon { symbol: "exclamationmark.triangle.fill"; color: ThemeColors.destructive; pointSize: Theme.subheadline }
                        Text {
                            objectName: "errorText"
                            Layout.fillWidth: true
                            text: page.dashboard.errorText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.subheadline
                            color: ThemeColors.destructive
                        }
                    }
                }
            }
        }
    }

    // The update view the app hands in (`updateSheetContent`) goes into this sheet, sized to it;
    // without one a plain version line stands in. Closing it clears the flag. Both are made only
    // while the sheet is asked for, and before it shows, so it opens at its content's size.
    Sheet {
        id: updateSheet
        objectName: "updateSheet"
        readonly property bool wanted: page.dashboard.showUpdateSheet && page.dashboard.shown
        transientParent: page.Window.window
        width: updateView.item ? updateView.item.width : 460
        height: updateView.item ? updateView.item.implicitHeight : 320
        presented: wanted && (updateView.status === Loader.Ready || !page.updateSheetContent)
        onDismissed: page.dashboard.showUpdateSheet = false
        Loader {
            id: updateView
            active: updateSheet.wanted
            sourceComponent: page.updateSheetContent
        }
        DeferredLoader {
            anchors.centerIn: parent
            active: updateView.active && !page.updateSheetContent
            file: "UpdateVersionLine.qml"
            initialProperties: ({ dashboard: page.dashboard })
        }
    }
}
