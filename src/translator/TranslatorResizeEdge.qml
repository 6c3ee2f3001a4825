import QtQuick

// A strip along one edge of its parent, or a square at a corner where two edges meet: dragging it
// starts the window manager's resize of the window from those edges.
Item {
    id: grip
    required property int edges
    readonly property int thickness: 6
    readonly property bool horizontal: (edges & (Qt.LeftEdge | Qt.RightEdge)) !== 0
    readonly property bool vertical: (edges & (Qt.TopEdge | Qt.BottomEdge)) !== 0
    readonly property bool corner: horizontal && vertical

    objectName: "resizeEdge" + edges
    // Corners lie above the edges, so their wider grip wins where they overlap.
    z: corner ? 2 : 1
    width: horizontal ? (corner ? 3 * thickness : thickness) : parent.width
    height: vertical ? (corner ? 3 * thickness : thickness) : parent.height
    x: (edges & Qt.RightEdge) ? parent.width - width : 0
    y: (edges & Qt.BottomEdge) ? parent.height - height : 0

    MouseArea {
        anchors.fill: parent
        cursorShape: grip.corner
                     ? ((grip.edges === (Qt.TopEdge | Qt.LeftEdge) || grip.edges === (Qt.BottomEdge | Qt.RightEdge))
                        ? Qt.SizeFDiagCursor : Qt.SizeBDiagCursor)
                     : (grip.horizontal ? Qt.SizeHorCursor : Qt.SizeVerCursor)
        onPressed: if (grip.Window.window) grip.Window.window.startSystemResize(grip.edges)
    }
}
