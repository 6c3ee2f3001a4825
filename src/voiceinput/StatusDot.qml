import QtQuick

// A 7-point dot in the state colour; while a session is under way a ring keeps swelling out of it
// and fading, otherwise the ring rests at half strength.
Item {
    id: dot
    property color color
    property bool pulsing: false
    readonly property bool animating: swell.running

    implicitWidth: 7
    implicitHeight: 7

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: dot.color
    }
    Rectangle {
        id: ring
        anchors.centerIn: parent
        width: 7 + 4
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 4
        border.color: Qt.alpha(dot.color, 0.35)
        scale: 1
        opacity: 0.5
    }
    ParallelAnimation {
        id: swell
        running: dot.pulsing && dot.visible
        loops: Animation.Infinite
        NumberAnimation { target: ring; property: "scale"; from: 1; to: 1.8; duration: 1100; easing.type: Easing.OutQuad }
        NumberAnimation { target: ring; property: "opacity"; from: 0.5; to: 0; duration: 1100; easing.type: Easing.OutQuad }
        onRunningChanged: if (!running) { ring.scale = 1; ring.opacity = 0.5 }
    }
}
