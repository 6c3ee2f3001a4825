import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ParlendoAi.Services

// The main view once onboarding is completed: header, sidebar and the selected page, with the
// forced-update overlay and the what's-new sheet.
Item {
    id: view
    required property var shell
    required property var mainModel
    required property var sidebarModel
    property var dashboardPage: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            color: Theme.regularMaterial
            Text {
                anchors.centerIn: parent
                text: Localizer.text("app.name", Localizer.locale)
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            // The shown page's own header items (the dashboard's update button) and actions (the
            // history's export and clear-all), leading the menu.
            Row {
                objectName: "pageHeaderActions"
                anchors.right: menuButton.visible ? menuButton.left : parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Loader {
                    objectName: "pageHeaderItems"
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: pageHost.headerContent
                }
                Repeater {
                    model: pageHost.headerActions
                    ToolButton {
                        required property var modelData
                        action: modelData
                        visible: modelData.enabled
                        font.pixelSize: Theme.callout
                        palette.buttonText: modelData.destructive === true ? Theme.colors.destructive : Theme.primaryText
                    }
                }
            }
            // Without a tray host the menu's rows are reachable here.
            ToolButton {
                id: menuButton
                visible: !view.shell.trayAvailable
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: Localizer.text("window.menu", Localizer.locale)
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                contentItem: SymbolIcon { symbol: "ellipsis.circle"; color: Theme.secondaryText; pointSize: 15 }
                onClicked: {
                    const corner = menuButton.mapToGlobal(0, menuButton.height)
                    view.shell.openMenu(corner.x, corner.y)
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            Sidebar {
                Layout.fillHeight: true
                Layout.minimumWidth: 180
                Layout.preferredWidth: 220
                Layout.maximumWidth: 360
                sidebarModel: view.sidebarModel
                mainModel: view.mainModel
            }
            Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Theme.separator }
            PageHost {
                id: pageHost
                Layout.fillWidth: true
                Layout.fillHeight: true
                mainModel: view.mainModel
                dashboardPage: view.dashboardPage
                pages: view.shell.pages
            }
        }
    }

    // A forced update covers the window; nothing here takes it away.
    Rectangle {
        anchors.fill: parent
        visible: view.mainModel.showForceUpdateAlert
        color: Theme.regularMaterial
        MouseArea { anchors.fill: parent }
    }

    Sheet {
        transientParent: view.Window.window
        width: 460
        height: 520
        minimumWidth: 460
        maximumWidth: 460
        minimumHeight: 520
        maximumHeight: 520
        presented: view.mainModel.showWhatsNew
        onDismissed: view.mainModel.showWhatsNew = false
    }
}
