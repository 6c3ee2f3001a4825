import QtQuick
import ParlendoAi.App

// A thin strip with a highlight that runs along it every 1.4 s while it is shown.
Rectangle {
    id: line
    property color tint: Theme.colors.accent
    property real startPhase: -0.3
    property real phase: startPhase
    readonly property bool animating: shimmer.running

    radius: height / 2
    color: Qt.alpha(tint, 0.08)
    clip: true

    Rectangle {
        width: line.width * 0.35
        height: line.height
        x: line.width * 1.35 * line.phase
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.alpha(line.tint, 0) }
            GradientStop { position: 0.5; color: Qt.alpha(line.tint, 0.7) }
            GradientStop { position: 1.0; color: Qt.alpha(line.tint, 0) }
        }
    }

    NumberAnimation {
        id: shimmer
        target: line
        property: "phase"
        from: line.startPhase
        to: 1.1
        duration: 1400
        loops: Animation.Infinite
        running: line.visible
        onRunningChanged: if (!running) line.phase = line.startPhase
    }
}
