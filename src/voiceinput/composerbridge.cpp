/*
 * Keeps one text in two places, m_text and the editor's property, and ends echoes by comparing
 * before each write. The editor is reached through property and signal names, so its exact type
 * does not matter. Focus requests are told apart by comparing cookies.
 */
#include "voiceinput/composerbridge.h"

#include <QQuickWindow>

namespace parlendo {

namespace {

QString editorText(const QQuickItem *editor) { return editor->property("text").toString(); }

}  // namespace

void ComposerBridge::setEditor(QQuickItem *editor)
{
    if (editor == m_editor)
        return;
    if (m_editor)
        m_editor->disconnect(this);
    m_editor = editor;
    if (m_editor) {
        // TextArea and TextEdit both notify through textChanged().
        connect(m_editor, SIGNAL(textChanged()), this, SLOT(onEditorTextChanged()));
        // The page's text wins over whatever the new editor held.
        writeEditor();
    }
    emit editorChanged();
}

void ComposerBridge::setText(const QString &text)
{
    if (text == m_text)
        return;
    // m_text must change before the editor is written: the editor's textChanged() then finds equal
    // texts and stops, so edited() is not sent for the page's own change.
    m_text = text;
    emit textChanged();
    writeEditor();
}

void ComposerBridge::writeEditor()
{
    if (!m_editor || editorText(m_editor) == m_text)
        return;
    m_editor->setProperty("text", m_text);
    // The caret follows the text, since its position must lie within the new text.
    m_editor->setProperty("cursorPosition", m_text.size());
}

void ComposerBridge::onEditorTextChanged()
{
    const QString typed = editorText(m_editor);
    if (typed == m_text)
        return;
    m_text = typed;
    emit textChanged();
    emit edited(typed);
}

void ComposerBridge::setFocusCookie(int cookie)
{
    if (cookie == m_focusCookie)
        return;
    m_focusCookie = cookie;
    if (!m_complete) {
        // The composer being made: the page's current request is not a new one.
        m_lastFocusCookie = cookie;
    } else if (cookie != m_lastFocusCookie) {
        m_lastFocusCookie = cookie;
        requestFocus();
    }
    emit focusCookieChanged();
}

void ComposerBridge::componentComplete()
{
    m_lastFocusCookie = m_focusCookie;
    m_complete = true;
}

void ComposerBridge::requestFocus()
{
    // The captured QPointer turns null if the editor is destroyed before the queued call runs.
    QMetaObject::invokeMethod(
        this,
        [editor = m_editor] {
            if (editor && editor->window())
                editor->forceActiveFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

}  // namespace parlendo
