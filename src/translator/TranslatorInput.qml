import QtQuick
import QtQuick.Controls

// The source text: plain text only (pasted rich text arrives as plain text). Return submits,
// Shift- or Alt-Return breaks the line, Ctrl-Return is the translate/stop button; while an input
// method composes, Return confirms the composition and the model's text is left alone.
Flickable {
    id: root
    required property var model
    required property TranslatorTheme theme
    property alias area: area
    // The natural height: the laid-out text rounded up plus 4, at least 60.
    readonly property real naturalHeight: Math.max(Math.ceil(area.contentHeight) + 4, 60)

    clip: true
    contentWidth: width
    contentHeight: area.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    TextArea.flickable: TextArea {
        id: area
        objectName: "translatorInput"
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        padding: 0
        leftPadding: 0
        rightPadding: 0
        background: null
        color: root.theme.primary
        font.pointSize: root.theme.body
        selectByMouse: true
        text: root.model.inputText

        onTextChanged: {
            if (!inputMethodComposing && text !== root.model.inputText)
                root.model.inputText = text
        }
        onInputMethodComposingChanged: {
            if (!inputMethodComposing && text !== root.model.inputText)
                root.model.inputText = text
        }
        Keys.onPressed: (event) => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            if (inputMethodComposing) {
                event.accepted = false
            } else if (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier)) {
                area.insert(area.cursorPosition, "\n")
                event.accepted = true
            } else if (event.modifiers & Qt.ControlModifier) {
                root.model.activateButton()
                event.accepted = true
            } else {
                root.model.translate()
                event.accepted = true
            }
        }
    }

    Connections {
        target: root.model
        function onInputTextChanged() {
            if (area.text !== root.model.inputText)
                area.text = root.model.inputText
        }
        function onFocusRequested() { area.forceActiveFocus() }
    }
    Component.onCompleted: focusTimer.start()
    // The field takes the keyboard by itself shortly after it is shown.
    Timer { id: focusTimer; interval: 50; onTriggered: area.forceActiveFocus() }
}
