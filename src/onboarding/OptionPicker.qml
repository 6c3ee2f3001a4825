import QtQuick
import QtQuick.Controls

// A menu of {value, text} options showing `selected`; a pick is reported, never kept on its own:
// the shown entry always follows `selected`, also when the pick is refused.
ComboBox {
    id: picker
    property var options: []
    property string selected
    signal picked(string value)

    function indexOfSelected() {
        return picker.options.findIndex(o => o.value === picker.selected)
    }

    model: options
    textRole: "text"
    valueRole: "value"
    currentIndex: indexOfSelected()
    implicitContentWidthPolicy: ComboBox.WidestText
    // Qt 6.4 crashes freeing a combo box whose menu has shown rows (the onboarding goes at its end):
    // let the rows go first.
    Component.onDestruction: model = []
    onActivated: (index) => {
        picker.picked(picker.options[index].value)
        picker.currentIndex = Qt.binding(picker.indexOfSelected)
    }
}
