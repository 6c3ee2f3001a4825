#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>

#include <QtQml/qqmlregistration.h>

namespace parlendo {

// Keeps a text editor item (a TextArea) and the page's text in step, and moves the keyboard focus
// into it when the page asks. The page's text is written into the editor only when it differs,
// and the caret then goes to the end (in UTF-16 units); the user's edits come back as edited().
// A focus request is a new value of focusCookie: the value the bridge is created with is taken as
// handled, and each later new value asks once, after the current update, through
// forceActiveFocus; the request is dropped when the editor is in no window then. GUI thread only.
class ComposerBridge : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int focusCookie READ focusCookie WRITE setFocusCookie NOTIFY focusCookieChanged)
    Q_PROPERTY(int lastFocusCookie READ lastFocusCookie NOTIFY focusCookieChanged)
public:
    using QObject::QObject;

    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    QString text() const { return m_text; }
    void setText(const QString &text);
    int focusCookie() const { return m_focusCookie; }
    void setFocusCookie(int cookie);
    int lastFocusCookie() const { return m_lastFocusCookie; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void editorChanged();
    void textChanged();
    void focusCookieChanged();
    // The user changed the editor's text.
    void edited(const QString &text);

private slots:
    void onEditorTextChanged();

private:
    void writeEditor();
    void requestFocus();

    QPointer<QQuickItem> m_editor;
    QString m_text;
    int m_focusCookie = 0;
    int m_lastFocusCookie = 0;
    bool m_complete = true;
};

}  // namespace parlendo
