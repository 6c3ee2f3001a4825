import QtQuick
import QtQuick.Controls

// A label-less menu over one setting. `options` is a list of {value, text} (add `enabled: false`
// for an option shown but not choosable); the entry whose value equals `selected` shows as chosen,
// none when no option carries it (the stored value is then left as it is). The user's choice is
// reported as `picked`, whose handler writes through the setting's setter; the menu then follows
// `selected` again, so a refused or unchanged write never leaves it showing a value not in force.
// Neither click nor keyboard reaches a disabled option. The menu is as wide as its widest option,
// in a setting row at most as wide as the row leaves it room (its text is then cut at the end).
//     MenuPicker { options: …; selected: Settings.provider; onPicked: (value) => Settings.provider = value }
ComboBox {
    id: picker
    property var options: []
    property var selected
    signal picked(var value)

    function indexOfSelected() {
        return picker.options.findIndex(option => option.value === picker.selected)
    }
    function isChoosable(index) {
        return index >= 0 && index < picker.options.length && picker.options[index].enabled !== false
    }
    // The next choosable option from `from` in `step`'s direction; -1 when there is none.
    function nextChoosable(from, step) {
        for (let index = from + step; index >= 0 && index < picker.options.length; index += step) {
            if (isChoosable(index))
                return index
        }
        return -1
    }
    function choose(index) {
        if (isChoosable(index))
            picker.picked(picker.options[index].value)
        picker.currentIndex = Qt.binding(picker.indexOfSelected)
    }
    // The open menu's highlight is the control's own (read-only): it moves one row per step.
    function stepTo(index) {
        if (index < 0)
            return
        if (!picker.popup.visible) {
            choose(index)
            return
        }
        while (picker.highlightedIndex !== index) {
            const before = picker.highlightedIndex
            if (before < index)
                picker.incrementCurrentIndex()
            else
                picker.decrementCurrentIndex()
            if (picker.highlightedIndex === before)
                return
        }
    }

    model: options
    textRole: "text"
    valueRole: "value"
    currentIndex: indexOfSelected()
    implicitContentWidthPolicy: ComboBox.WidestText
    width: parent && parent.room !== undefined ? Math.min(implicitWidth, parent.room) : implicitWidth
    onActivated: (index) => picker.choose(index)
    // Qt 6.4 crashes freeing a combo box whose menu has shown rows (with the page it is on, or at
    // quit): let the rows go first.
    Component.onDestruction: model = []

    // Arrow keys and Home/End step over disabled options instead of landing on them.
    Keys.onUpPressed: (event) => picker.stepTo(picker.nextChoosable(picker.popup.visible ? picker.highlightedIndex
                                                                                          : picker.currentIndex, -1))
    Keys.onDownPressed: (event) => picker.stepTo(picker.nextChoosable(picker.popup.visible ? picker.highlightedIndex
                                                                                            : picker.currentIndex, 1))
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Home) {
            picker.stepTo(picker.nextChoosable(-1, 1))
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            picker.stepTo(picker.nextChoosable(picker.options.length, -1))
            event.accepted = true
        }
    }

    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        text: modelData.text
        enabled: modelData.enabled !== false
        // The pages' palettes give every state one text colour: a row that cannot be chosen fades.
        opacity: enabled ? 1 : 0.4
        highlighted: picker.highlightedIndex === index
        font: picker.font
    }
}
