/*
 * Builds the app menu's rows from the current settings and the session's state text, and carries
 * out the action of a row that is picked. Each call of rows() makes a new list of plain values, so
 * a caller holds a snapshot; trigger() gets back only the action and works on the settings
 * themselves. A change of the state text is passed on as rowsChanged(); a changed setting raises
 * no signal here and shows at the next rows().
 */
#include "app/appmenu.h"

#include "app/neighbours.h"
#include "app/recordingstatus.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"

namespace parlendo {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// language without a text. Values outside the enumerators get the English text.
QString developerModeText(AppSupportedLocale locale)
{
    switch (locale) {
    case AppSupportedLocale::zhHans:
        return QStringLiteral("开发者模式");
    case AppSupportedLocale::en:
        return QStringLiteral("Developer Mode");
    case AppSupportedLocale::ja:
        return QStringLiteral("開発者モード");
    case AppSupportedLocale::ko:
        return QStringLiteral("개발자 모드");
    case AppSupportedLocale::fr:
        return QStringLiteral("Mode développeur");
    case AppSupportedLocale::de:
        return QStringLiteral("Entwicklermodus");
    case AppSupportedLocale::es:
        return QStringLiteral("Modo desarrollador");
    }
    return QStringLiteral("Developer Mode");
}

AppMenu::AppMenu(ASRSettings &settings, const RecordingStatus &status, TranslatorPanel &translator, Actions actions,
                 QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_status(status),
      m_translator(translator),
      m_actions(std::move(actions))
{
    connect(&m_status, &RecordingStatus::stateTextChanged, this, &AppMenu::rowsChanged);
}

QList<AppMenuRow> AppMenu::rows() const { return rows(resolvedLocale(m_settings.interfaceLanguage())); }

QList<AppMenuRow> AppMenu::rows(AppSupportedLocale locale) const
{
    using Kind = AppMenuRow::Kind;
    using Action = AppMenuRow::Action;
    const auto text = [locale](const char *key) { return localizedText(QLatin1String(key), locale); };
    const AppMenuRow divider{Kind::divider, Action::none, {}, false};
    QList<AppMenuRow> rows{
        {Kind::label, Action::none, m_status.stateText(), false},
        divider,
        {Kind::button, Action::openApp, text(textKey("menu.open_app")), false},
    };
    // With the translator on, the list has ten rows instead of nine and those below move down by
    // one, so a row is told by its action and not by its position.
    if (m_settings.translatorEnabled())
        rows.append({Kind::button, Action::openTranslator, text(textKey("menu.open_translator")), false});
    rows.append({
        divider,
        {Kind::toggle, Action::launchAtLogin, text(textKey("settings.launch_at_login")), m_settings.launchAtLogin()},
        {Kind::toggle, Action::developerMode, developerModeText(locale), m_settings.developerMode()},
        {Kind::toggle, Action::betaUpdates, text(textKey("menu.beta_updates")), m_settings.receiveBetaUpdates()},
        divider,
        {Kind::button, Action::quit, text(textKey("menu.quit_app")), false},
    });
    return rows;
}

void AppMenu::trigger(AppMenuRow::Action action)
{
    using Action = AppMenuRow::Action;
    switch (action) {
    case Action::none:
        return;
    case Action::openApp:
        m_actions.openMainWindow();
        return;
    case Action::openTranslator:
        m_translator.show();
        return;
    case Action::launchAtLogin:
        // Flips the setting as it is now, not the checked value of the row shown: if the setting
        // changed while the menu was open, the pick acts on the new value.
        m_settings.setLaunchAtLogin(!m_settings.launchAtLogin());
        return;
    case Action::developerMode:
        m_settings.setDeveloperMode(!m_settings.developerMode());
        return;
    case Action::betaUpdates:
        m_settings.setReceiveBetaUpdates(!m_settings.receiveBetaUpdates());
        return;
    case Action::quit:
        m_actions.quit();
        return;
    }
}

}  // namespace parlendo
