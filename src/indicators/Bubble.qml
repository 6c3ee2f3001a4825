import QtQuick
import ParlendoAi.Indicators

BubbleItem {
    anchors.fill: parent
}
