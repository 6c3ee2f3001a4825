import QtQuick
import QtQuick.Controls

// The tool tip of a bare button (`target`), loaded the first time the pointer rests on it, so the
// start-up does not load the controls library for it.
ToolTip {
    required property Item target
    parent: target
    visible: target.hovered
}
