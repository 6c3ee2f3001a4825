import QtQuick
import ParlendoAi.Indicators

ScreenEdgeGlowItem {
    anchors.fill: parent
}
