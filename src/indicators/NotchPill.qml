import QtQuick
import ParlendoAi.Indicators

NotchPillItem {
    anchors.fill: parent
}
