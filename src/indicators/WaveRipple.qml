import QtQuick
import ParlendoAi.Indicators

WaveRippleItem {
    anchors.fill: parent
}
