import QtQuick
import QtQuick.Controls
import ParlendoAi.Services

// A label-less switch over one setting: it shows `value` (bind it to the setting) and reports the
// user's flip as `toggledTo`, whose handler writes through the setting's setter. Afterwards the
// switch binds to `value` again, so a write that is refused or changes nothing (no change signal)
// never leaves it showing a value that is not in force.
//     SwitchToggle { value: Settings.vadEnabled; onToggledTo: (on) => Settings.vadEnabled = on }
Switch {
    id: toggle
    property bool value
    signal toggledTo(bool on)

    checked: value
    padding: 0
    spacing: 0
    implicitWidth: indicator.implicitWidth + leftPadding + rightPadding
    implicitHeight: indicator.implicitHeight + topPadding + bottomPadding

    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: toggle.leftPadding
        y: (toggle.height - height) / 2
        radius: height / 2
        color: toggle.checked ? ThemeColors.accent : Theme.shade("#d1d1d6", "#48484a")
        opacity: toggle.enabled ? 1 : 0.4
        border.width: toggle.visualFocus ? 2 : 0
        border.color: Theme.colors.accentLight
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: toggle.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.15)
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: null
    onToggled: {
        toggle.toggledTo(toggle.checked)
        toggle.checked = Qt.binding(() => toggle.value)
    }
}
