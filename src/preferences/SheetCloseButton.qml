import QtQuick
import QtQuick.Controls
import ParlendoAi.App

// The storage sheet's close button: a filled cross in the secondary style.
AbstractButton {
    objectName: "closeButton"
    implicitWidth: 24
    implicitHeight: 24
    contentItem: SymbolIcon { symbol: "xmark.circle.fill"; color: Theme.secondaryText; pointSize: 20 }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
