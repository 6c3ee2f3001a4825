/*
 * Shows the chosen hotkey beside what the desktop really bound, and carries a new choice into the
 * settings and the running session. The texts are worked out on each read from the settings and
 * the shared binding state; signals from both only make QML read them again. A choice is stored
 * first, then the session's held state is cleared, then its monitors are installed again, and that
 * order matters.
 */
#include "preferences/hotkeypagemodel.h"

#include "preferences/desktopkeybinding.h"
#include "session/voiceinputsessioncontroller.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"

namespace parlendo {

HotkeyPageModel::HotkeyPageModel(ASRSettings &settings, VoiceInputSessionController &session, DesktopRoadsModel &roads,
                                 const DesktopKeyBinding &binding, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_session(session),
      m_binding(binding),
      m_hotkeyRoad(roads, {.withNotes = true, .only = DesktopRoad::hotkey})
{
    connect(&m_settings, &ASRSettings::hotkeyTypeChanged, this, &HotkeyPageModel::hotkeyChanged);
    connect(&m_settings, &ASRSettings::interfaceLanguageChanged, this, &HotkeyPageModel::hotkeyChanged);
    // The note names the chosen key in the interface language.
    connect(this, &HotkeyPageModel::hotkeyChanged, this, &HotkeyPageModel::bindingChanged);
    connect(&m_binding, &DesktopKeyBinding::changed, this, &HotkeyPageModel::bindingChanged);
    // The translator note depends on the translator's key and on whether it is enabled, and it
    // shares bindingChanged with the texts about the binding.
    connect(&m_settings, &ASRSettings::translatorHotkeyChanged, this, &HotkeyPageModel::bindingChanged);
    connect(&m_settings, &ASRSettings::translatorEnabledChanged, this, &HotkeyPageModel::bindingChanged);
}

AppSupportedLocale HotkeyPageModel::locale() const { return resolvedLocale(m_settings.interfaceLanguage()); }

QString HotkeyPageModel::hotkeyType() const { return rawValue(m_settings.hotkeyType()); }

QString HotkeyPageModel::shortLabel() const { return localizedLabel(m_settings.hotkeyType(), locale()); }

bool HotkeyPageModel::showsFnHint() const { return m_settings.hotkeyType() == HotkeyType::fn; }

QString HotkeyPageModel::boundTrigger() const
{
    const KeyBindingState &state = m_binding.state();
    if (!state.isBound())
        return {};
    // A desktop that binds each key again with Shift for translate mode, as sway does, or the same
    // name for both sides, as KDE does, shows each key once.
    QStringList shown;
    for (const QString &trigger : state.triggers) {
        // Dropping the six characters of "Shift+" gives the plain name. With "Super_R" and
        // "Shift+Super_R" bound, only "Super_R" is shown; a Shift trigger whose plain form is not
        // in the list stays.
        const bool translateVariant =
            trigger.startsWith(QLatin1String("Shift+")) && state.triggers.contains(trigger.mid(6));
        if (!translateVariant && !shown.contains(trigger))
            shown << trigger;
    }
    return shown.join(QStringLiteral(", "));
}

QString HotkeyPageModel::bindingNote() const
{
    const KeyBindingState &state = m_binding.state();
    // With no trigger names there is nothing to compare, so no mismatch is claimed.
    if (!state.isBound() || state.triggers.isEmpty())
        return {};
    const HotkeyType chosen = m_settings.hotkeyType();
    // One trigger that names the chosen key is enough to leave the note out, whatever else is
    // bound.
    for (const QString &trigger : state.triggers) {
        if (triggerNamesKey(trigger, chosen))
            return {};
    }
    // The two-argument arg() fills both places in one pass, so a percent sign inside the label or
    // a trigger name is not taken for a placeholder.
    return localizedText(QStringLiteral("hotkey.bound_instead"), locale())
        .arg(hotkeyOptionLabel(chosen, locale()), boundTrigger());
}

QString HotkeyPageModel::translatorKeyNote() const
{
    const bool underSway = m_binding.state().carrier == QLatin1String("sway-bindings");
    if (!m_settings.translatorEnabled() || !windowManagerKeepsTranslatorKey(m_settings.translatorHotkey(), underSway))
        return {};
    return localizedText(QStringLiteral("hotkey.translator_super_kept"), locale());
}

QVariantList HotkeyPageModel::keyOptions() const
{
    QVariantList options;
    for (HotkeyType key : kAllHotkeyTypes) {
        // The value is the raw value that setHotkeyType(const QString &) parses back, so the menu
        // can hand it over unchanged.
        options << QVariantMap{{QStringLiteral("value"), rawValue(key)},
                               {QStringLiteral("text"), hotkeyOptionLabel(key, locale())}};
    }
    return options;
}

void HotkeyPageModel::setHotkeyType(const QString &hotkey)
{
    if (const std::optional<HotkeyType> key = hotkeyTypeFromRawValue(hotkey))
        setHotkeyType(*key);
}

void HotkeyPageModel::setHotkeyType(HotkeyType hotkey)
{
    // Stored first, so the reinstall logs the new key and decodes every event against it.
    m_settings.setHotkeyType(hotkey);
    // The held state belongs to the previous key, whose release may no longer count once events
    // are decoded against the new one, so it is cleared here instead of waiting for that release.
    m_session.setHotkeyDown(false);
    // Also clears the bridge's last state before the monitors are back.
    m_session.installHotkeyMonitors();
}

}  // namespace parlendo
