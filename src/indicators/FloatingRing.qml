import QtQuick
import ParlendoAi.Indicators

FloatingRingItem {
    anchors.fill: parent
}
