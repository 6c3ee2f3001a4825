import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services

// The main view once onboarding is completed: header, sidebar and the selected page, with the
// forced-update overlay and the what's-new sheet.
//
// What the start-up shows needs nothing of the controls library: the header's actions, the tool
// tip, the overlay and the sheet's content come from their files when first needed, so neither
// they nor their imports are loaded before the first frame.
Item {
    id: view
    required property var shell
    required property var mainModel
    required property var sidebarModel
    property var dashboardPage: null
    property var updateViews: null  // the updater's view models; without them plain stand-ins show

    ColumnLayout {
        id: content
        objectName: "mainContent"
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
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: pageHost.headerActions.length > 0
                    source: "HeaderActions.qml"
                    onLoaded: item.actions = Qt.binding(() => pageHost.headerActions)
                }
            }
            // Without a tray host the menu's rows are reachable here.
            BareButton {
                id: menuButton
                visible: !view.shell.trayAvailable
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: menuIcon.implicitWidth + 12
                implicitHeight: menuIcon.implicitHeight + 12
                text: Localizer.text("window.menu", Localizer.locale)
                onClicked: {
                    const corner = menuButton.mapToGlobal(0, menuButton.height)
                    view.shell.openMenu(corner.x, corner.y)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    visible: menuButton.hovered || menuButton.down
                    color: menuButton.down ? Theme.separator : Theme.quaternaryFill
                }
                SymbolIcon {
                    id: menuIcon
                    anchors.centerIn: parent
                    symbol: "ellipsis.circle"
                    color: Theme.secondaryText
                    pointSize: 15
                }
                DeferredLoader {
                    active: menuButton.hovered
                    file: "HoverToolTip.qml"
                    initialProperties: ({ target: menuButton, text: menuButton.text })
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
                updateViews: view.updateViews
                pages: view.shell.pages
            }
        }
    }

    // A forced update covers the window and disables what lies beneath; nothing here takes it away.
    DeferredLoader {
        objectName: "forceUpdateOverlay"
        anchors.fill: parent
        focus: active
        active: view.mainModel.showForceUpdateAlert
        file: view.updateViews ? "qrc:/ParlendoAi/Updates/ForceUpdateOverlay.qml" : ""
        initialProperties: view.updateViews ? { model: view.updateViews.overlayModel, covered: content } : {}
        sourceComponent: view.updateViews ? null : plainCover
    }
    Component {
        id: plainCover
        Rectangle {
            color: Theme.regularMaterial
            MouseArea { anchors.fill: parent }
        }
    }

    Sheet {
        objectName: "whatsNewSheet"
        transientParent: view.Window.window
        width: 440
        height: 440
        minimumWidth: 440
        maximumWidth: 440
        minimumHeight: 440
        maximumHeight: 440
        presented: view.mainModel.showWhatsNew
        onDismissed: view.mainModel.showWhatsNew = false
        DeferredLoader {
            anchors.fill: parent
            active: view.updateViews !== null && view.mainModel.showWhatsNew
            file: "qrc:/ParlendoAi/Updates/WhatsNewSheet.qml"
            initialProperties: view.updateViews ? { model: view.updateViews.whatsNewModel } : {}
        }
    }
    Connections {
        target: view.updateViews ? view.updateViews.whatsNewModel : null
        function onDismissRequested() { view.mainModel.showWhatsNew = false }
    }
}
