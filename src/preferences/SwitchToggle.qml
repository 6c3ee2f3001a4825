import QtQuick
import QtQuick.Controls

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
    onToggled: {
        toggle.toggledTo(toggle.checked)
        toggle.checked = Qt.binding(() => toggle.value)
    }
}
