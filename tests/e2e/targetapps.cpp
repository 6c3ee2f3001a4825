#include "targetapps.h"

#include "platform/accessibility/linux/atspiaccessibility.h"
#include "targetcells.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace parlendo::test {

namespace {

bool isWayland(DictationRig::Session session) { return session != DictationRig::Session::x11; }

PageField firefoxField(const char *name, const QString &id, int caret, const QString &before, const QString &after)
{
    return {name, QStringLiteral("firefox-esr"), id, caret, before, after};
}

}  // namespace

std::vector<EditorApp> editorsIn(DictationRig::Session session)
{
    const EditorApp gedit{"gedit", QStringLiteral("gedit"), {QStringLiteral("--new-window")}};
    const EditorApp kwrite{"KWrite", QStringLiteral("kwrite"), {}};
    if (!isWayland(session))
        return {
            gedit, {"GnomeTextEditor", QStringLiteral("gnome-text-editor"), {QStringLiteral("--standalone")}}, kwrite};
    return {gedit, kwrite};
}

// Chromium refuses to run as root without its sandbox flag, and a user opens the page with no
// flags: where it runs as root its cells end with the line it ends on. Under KWin and mutter,
// Firefox's fields are left out (open faults): under KWin its input field neither showed the
// accessible write in time nor took the paste that followed; under mutter its editable block now
// and then never took the keys sent through the remote desktop portal, though the app counted
// them sent.
std::vector<PageField> pageFieldsIn(DictationRig::Session session)
{
    std::vector<PageField> fields;
    if (session == DictationRig::Session::x11 || session == DictationRig::Session::sway) {
        fields = {
            firefoxField("Firefox_input", QStringLiteral("input"), 6, QStringLiteral("hello zz"),
                         QStringLiteral("field")),
            firefoxField("Firefox_textarea", QStringLiteral("textarea"), 11, QStringLiteral("first line\nzz"),
                         QStringLiteral("second line")),
            firefoxField("Firefox_contenteditable", QStringLiteral("editable"), 0, QStringLiteral("first line\nzz"),
                         QStringLiteral("second line")),
        };
    }
    if (isWayland(session)) {
        fields.push_back({"Chromium_input", QStringLiteral("chromium"), QStringLiteral("input"), 6,
                          QStringLiteral("hello zz"), QStringLiteral("field")});
    }
    return fields;
}

std::vector<TerminalApp> terminalsIn(DictationRig::Session session)
{
    switch (session) {
    case DictationRig::Session::x11:
        return {{"xterm", TerminalWindow::Kind::xterm},
                {"lxterminal", TerminalWindow::Kind::lxterminal},
                {"GnomeTerminal", TerminalWindow::Kind::gnomeTerminal},
                {"Konsole", TerminalWindow::Kind::konsole}};
    case DictationRig::Session::mutter:
    case DictationRig::Session::kwin:
    case DictationRig::Session::sway:
        break;
    }
    return {{"foot", TerminalWindow::Kind::foot}, {"Konsole", TerminalWindow::Kind::konsole}};
}

QString pageAddress(const PageField &field)
{
    const QUrl page = QUrl::fromLocalFile(QStringLiteral(PARLENDO_FIXTURES_DIR "/text_fields_page.html"));
    return page.toString() + QStringLiteral("#%1:%2").arg(field.id).arg(field.caret);
}

QString initialPageText(const PageField &field) { return field.before.chopped(kTyped.size()) + field.after; }

ScopedVariable::ScopedVariable(const char *name, const QByteArray &value)
    : m_name(name),
      m_old(qgetenv(name)),
      m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedVariable::~ScopedVariable()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

TargetApp::TargetApp(DictationRig::Session session, const QString &program, const QStringList &arguments, bool ownHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (ownHome)
        environment.insert(QStringLiteral("HOME"), m_home.path());
    if (isWayland(session)) {
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(logPath());
    m_process.start(program, arguments);
}

TargetApp::~TargetApp()
{
    m_process.kill();
    m_process.waitForFinished(DictationRig::kWaitMs);
}

EditorDocument::EditorDocument(const EditorApp &app)
    : m_path(m_dir.filePath(QStringLiteral("parlendo-%1.txt").arg(QString::fromLatin1(app.name))))
{
    QFile document(m_path);
    if (document.open(QIODevice::WriteOnly))
        document.write(kDocument.toUtf8());
}

QString EditorDocument::titlePattern() const { return QRegularExpression::escape(QFileInfo(m_path).fileName()); }

Editor::Editor(DictationRig::Session session, const EditorApp &app)
    : m_document(app),
      // In an X11 session the editors keep the session's home: there GNOME Text Editor started in
      // a fresh one shows no focused field to accessibility.
      m_app(session, app.program, app.options + QStringList{m_document.path()}, isWayland(session))
{}

Browser::Browser(DictationRig::Session session, const PageField &field)
    : m_field(field),
      m_app(session, field.browser, {pageAddress(field)})
{}

QString Browser::titlePattern() const { return QStringLiteral("parlendo-page-") + m_field.id; }

QString fieldText(const AccessibleElement &field) { return field.textValue().value_or(QString()); }

QString pageText(const QString &accessibleText) { return QString(accessibleText).remove(QChar(0xFEFF)); }

AccessibleElementPtr awaitFrontField(AtspiAccessibility &accessibility, const TargetApp &app, const QString &initial,
                                     const std::function<QString(const AccessibleElement &)> &shown, bool *ended)
{
    AccessibleElementPtr field;
    (void)QTest::qWaitFor(
        [&] {
            if ((*ended = app.hasEnded()))
                return true;
            field = accessibility.activeProcessId() == app.pid() ? accessibility.focusedElement() : nullptr;
            return field && shown(*field) == initial;
        },
        DictationRig::kWaitMs);
    return *ended ? nullptr : field;
}

}  // namespace parlendo::test
