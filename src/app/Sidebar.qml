import QtQuick
import QtQuick.Layouts
import ParlendoAi.Services

// The page list in four sections, and a footer with the engine and the recognition language.
Rectangle {
    id: sidebar
    required property var sidebarModel
    required property var mainModel

    // The swing of the pulse: runs only while a row swings.
    property real swing: 0
    SequentialAnimation on swing {
        running: sidebar.sidebarModel.swinging
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1100; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 1100; easing.type: Easing.InOutQuad }
    }

    color: Theme.sidebarMaterial
    Component.onCompleted: sidebarModel.shown()

    Flickable {
        id: pages
        objectName: "sidebarPages"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentHeight: sections.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: sections
            width: parent.width
            topPadding: 8
            Repeater {
                model: sidebar.sidebarModel.sections
                Column {
                    required property var modelData
                    width: sections.width
                    Text {
                        visible: modelData.headerKey.length > 0
                        leftPadding: 16
                        topPadding: 12
                        bottomPadding: 4
                        text: visible ? Localizer.text(modelData.headerKey, Localizer.locale) : ""
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.family: Theme.roundedFamily
                        color: Theme.tertiaryText
                    }
                    Repeater {
                        model: modelData.items
                        SidebarRow {
                            required property string modelData
                            width: sections.width
                            sidebarModel: sidebar.sidebarModel
                            itemId: modelData
                            selected: sidebar.mainModel.selectedItem === modelData
                            swing: sidebar.swing
                            onClicked: sidebar.mainModel.selectedItem = modelData
                        }
                    }
                }
            }
        }
    }

    // Where the list is longer than its room, a bar along its right edge shows that it scrolls, and
    // how far.
    Rectangle {
        objectName: "sidebarScrollIndicator"
        visible: pages.contentHeight > pages.height + 0.5
        x: pages.x + pages.width - width - 3
        y: pages.y + pages.visibleArea.yPosition * pages.height
        width: 4
        height: pages.visibleArea.heightRatio * pages.height
        radius: 2
        color: Theme.tertiaryText
    }

    Column {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        Rectangle { width: parent.width; height: 1; color: Theme.separator; opacity: 0.3 }
        RowLayout {
            width: parent.width
            spacing: 6
            Item { Layout.preferredWidth: 4 }
            Chip {
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                text: sidebar.sidebarModel.engineName
                textColor: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            Chip {
                objectName: "languageChip"
                text: sidebar.sidebarModel.languageFlag + " " + sidebar.sidebarModel.languageCode
                textColor: Theme.tertiaryText
            }
            Item { Layout.preferredWidth: 4 }
        }
    }

    component Chip: Item {
        property alias text: label.text
        property alias textColor: label.color
        implicitWidth: label.implicitWidth + 14
        implicitHeight: label.implicitHeight + 6
        Rectangle { anchors.fill: parent; radius: height / 2; color: Theme.quaternaryFill }
        Text {
            id: label
            anchors.centerIn: parent
            font.pixelSize: 10
            font.weight: Font.Medium
            font.family: Theme.roundedFamily
            maximumLineCount: 1
        }
    }
}
