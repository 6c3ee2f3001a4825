import QtQuick
import QtQuick.Layouts
import ParlendoAi.App

// One cell of a model table, on one line unless it wraps (a description, which must read whole);
// a cellWidth of 0 takes the width left over.
Text {
    property int cellWidth: 0
    property bool wraps: false
    Layout.preferredWidth: cellWidth
    Layout.maximumWidth: cellWidth > 0 ? cellWidth : Number.POSITIVE_INFINITY
    Layout.fillWidth: cellWidth === 0
    font.pixelSize: Theme.caption1
    elide: wraps ? Text.ElideNone : Text.ElideRight
    wrapMode: wraps ? Text.Wrap : Text.NoWrap
    maximumLineCount: wraps ? 2147483647 : 1
}
