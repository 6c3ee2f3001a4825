import QtQuick
import QtQuick.Shapes

// A rounded rectangle the size of the item, filled with a gradient; what it draws stays inside the
// rounded corners (clipping an item cuts only to its rectangle).
Shape {
    id: shape
    property real radius: 24
    property alias fillGradient: path.fillGradient

    ShapePath {
        id: path
        strokeWidth: -1
        strokeColor: "transparent"
        startX: shape.radius; startY: 0
        PathLine { x: shape.width - shape.radius; y: 0 }
        PathArc { x: shape.width; y: shape.radius; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: shape.width; y: shape.height - shape.radius }
        PathArc { x: shape.width - shape.radius; y: shape.height; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: shape.radius; y: shape.height }
        PathArc { x: 0; y: shape.height - shape.radius; radiusX: shape.radius; radiusY: shape.radius }
        PathLine { x: 0; y: shape.radius }
        PathArc { x: shape.radius; y: 0; radiusX: shape.radius; radiusY: shape.radius }
    }
}
