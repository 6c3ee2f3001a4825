import QtQuick

// A page as the catalogue's pages are: bound to the model it is made with, from its own items.
Item {
    required property QtObject model
    readonly property string shownTitle: title.text

    Text {
        id: title
        text: model.objectName + (visible ? "" : " (hidden)")
    }
}
