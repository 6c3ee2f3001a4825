// The applications the target matrix dictates into, per session, and how they are started and
// read: shared by the matrix's tests and the end-to-end bench, so both drive the same apps the
// same way.
#pragma once

#include "dictationrig.h"
#include "platform/accessibility/accessibleelement.h"
#include "terminalwindow.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace parlendo {

class AtspiAccessibility;

namespace test {

struct EditorApp {
    const char *name;
    QString program;
    QStringList options;  // before the document's path
};

struct PageField {
    const char *name;
    QString browser;
    QString id;  // on tests/fixtures/text_fields_page.html
    int caret;
    QString before;  // its text before the caret, with what the user typed there
    QString after;   // its text behind the caret
};

struct TerminalApp {
    const char *name;
    TerminalWindow::Kind kind;
};

// The apps of each kind the matrix runs in `session` (on Wayland: natively under that compositor).
std::vector<EditorApp> editorsIn(DictationRig::Session session);
std::vector<PageField> pageFieldsIn(DictationRig::Session session);
std::vector<TerminalApp> terminalsIn(DictationRig::Session session);

// The page of fields, opened with `field` focused and its caret placed.
QString pageAddress(const PageField &field);
// What the page's field shows before the user types: its text without what the user typed.
QString initialPageText(const PageField &field);

// Sets an environment variable for the programs started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const QByteArray &value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// The toolkits choose Wayland, as in a user's Wayland session (the test's own Qt runs on XWayland).
struct NativeToolkits {
    ScopedVariable gtk{"GDK_BACKEND", "wayland"};
    ScopedVariable qt{"QT_QPA_PLATFORM", "wayland"};
};

// Another application as a user starts it: natively on Wayland in a Wayland session, with a home
// of its own (nothing restored from earlier runs) unless `ownHome` is false; its output goes to a
// log. Ended with its process when dropped.
class TargetApp {
public:
    TargetApp(DictationRig::Session session, const QString &program, const QStringList &arguments, bool ownHome = true);
    ~TargetApp();
    TargetApp(const TargetApp &) = delete;
    TargetApp &operator=(const TargetApp &) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    // Once it has ended: how, with the last line it printed.
    QString failedStart() const { return startFailure(m_process, logPath()); }

private:
    QString logPath() const { return m_home.filePath(QStringLiteral("output.log")); }

    QTemporaryDir m_home;
    QProcess m_process;
};

// A document of the matrix (kDocument) in a folder of its own, named after the editor.
class EditorDocument {
public:
    explicit EditorDocument(const EditorApp &app);
    QString path() const { return m_path; }
    // A pattern of the editor's window title: editors add their own name and the folder to it.
    QString titlePattern() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// An editor opened on a document of its own.
class Editor {
public:
    Editor(DictationRig::Session session, const EditorApp &app);
    QString titlePattern() const { return m_document.titlePattern(); }
    const TargetApp &app() const { return m_app; }

private:
    EditorDocument m_document;
    TargetApp m_app;
};

// A browser opened on the page of fields, `field` focused.
class Browser {
public:
    Browser(DictationRig::Session session, const PageField &field);
    // The title its window takes: the field's id names the page.
    QString titlePattern() const;
    const TargetApp &app() const { return m_app; }

private:
    PageField m_field;
    TargetApp m_app;
};

QString fieldText(const AccessibleElement &field);
// The field's text as the page holds it: Firefox's accessible text adds a zero-width no-break
// space behind an emoji that the page itself does not hold (copied out, it is not there).
QString pageText(const QString &accessibleText);

// The field in front as accessibility tells it, once `app`'s window is in front, its field has the
// focus and shows `initial`; empty when the app ended first (`ended` set) or it never came.
AccessibleElementPtr awaitFrontField(AtspiAccessibility &accessibility, const TargetApp &app, const QString &initial,
                                     const std::function<QString(const AccessibleElement &)> &shown, bool *ended);

}  // namespace test
}  // namespace parlendo
