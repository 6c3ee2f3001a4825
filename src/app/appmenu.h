#pragma once

#include "settings/interfacelanguage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace parlendo {

class ASRSettings;
class RecordingStatus;
class TranslatorPanel;

// One row of the app menu, top to bottom.
struct AppMenuRow {
    enum class Kind { label, divider, button, toggle };
    enum class Action { none, openApp, openTranslator, launchAtLogin, developerMode, betaUpdates, quit };
    Kind kind;
    Action action = Action::none;
    QString text;
    bool checked = false;  // toggles only
    bool operator==(const AppMenuRow &) const = default;
};

// The developer-mode row's text: fixed per interface language, not a string-table key.
QString developerModeText(AppSupportedLocale locale);

// The menu of the tray icon (and of the window's header button where there is no tray): the
// session's state text, open the app, open the translator (while it is enabled), the launch-at-
// login, developer-mode and beta-updates switches, and quit. The rows are read afresh each time the
// menu opens. GUI thread only; the references must outlive it.
class AppMenu : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openMainWindow;
        std::function<void()> quit;
    };

    AppMenu(ASRSettings &settings, const RecordingStatus &status, TranslatorPanel &translator, Actions actions,
            QObject *parent = nullptr);

    QList<AppMenuRow> rows(AppSupportedLocale locale) const;
    QList<AppMenuRow> rows() const;
    void trigger(AppMenuRow::Action action);

signals:
    // A row's text changed (the session's state line): an open menu shows it at once.
    void rowsChanged();

private:
    ASRSettings &m_settings;
    const RecordingStatus &m_status;
    TranslatorPanel &m_translator;
    Actions m_actions;
};

}  // namespace parlendo
