import QtQuick
import QtQuick.Controls
import ParlendoAi.App
import ParlendoAi.VoiceInput

// The composer: an editable plain-text area with undo, kept in step with the page's text by the
// bridge, which also moves the focus into it on each new focus cookie.
ScrollView {
    id: view
    property string text
    property int focusCookie: 0
    property color caretColor: Theme.primaryText
    readonly property alias editor: area
    signal edited(string text)

    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    TextArea {
        id: area
        objectName: "composerArea"
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        persistentSelection: true
        leftPadding: 2
        rightPadding: 2
        topPadding: 10
        bottomPadding: 10
        background: null
        font.family: Theme.serifFamily
        font.pixelSize: 18
        color: Theme.primaryText
        selectionColor: Qt.alpha(view.caretColor, 0.35)
        selectedTextColor: Theme.primaryText
        Accessible.name: "Parlendo Composer"
        cursorDelegate: Rectangle {
            width: 1.5
            color: view.caretColor
        }
    }

    ComposerBridge {
        editor: area
        text: view.text
        focusCookie: view.focusCookie
        onEdited: text => view.edited(text)
    }
}
