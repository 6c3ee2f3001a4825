/*
 * Works out which modifier keys the app has to watch and tells the key source again when a hotkey
 * setting changes or the desktop session becomes known. Each call hands over the whole list, not a
 * difference.
 */
#include "app/chosenhotkeys.h"

#include "platform/desktopsession/desktopsession.h"
#include "platform/keys/modifierkeysource.h"
#include "session/hotkeytable.h"
#include "settings/asrsettings.h"
#include "translator/translatorhotkeymonitor.h"

namespace parlendo {

QList<quint16> chosenHotkeys(const ASRSettings &settings, bool underSway)
{
    QList<quint16> keys{hotkeyKey(settings.hotkeyType()).keyCode.value_or(ModifierKey::Function)};
    if (settings.translatorEnabled() && !windowManagerKeepsTranslatorKey(settings.translatorHotkey(), underSway)) {
        for (quint16 key : TranslatorHotkeyMonitor::keyCodes(settings.translatorHotkey())) {
            // A key chosen for both dictation and the translator is listed once.
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    return keys;
}

void watchChosenHotkeys(ASRSettings &settings, ModifierKeySource &keys, const DesktopSessionProbe *session)
{
    const auto underSway = [session] {
        if (!session)
            return false;
        // Once the probe has a result, that decides; until then the SWAYSOCK variable is the hint.
        // Without a probe the answer is false.
        if (const std::optional<DesktopSession> &known = session->session())
            return known->family == DesktopFamily::wlroots;
        return !qEnvironmentVariableIsEmpty("SWAYSOCK");
    };
    // The key source is the context object below, so the connections end with it; the settings are
    // held by reference and must outlive them.
    const auto tell = [&settings, &keys, underSway] { keys.watchKeys(chosenHotkeys(settings, underSway())); };
    tell();
    if (session)
        QObject::connect(session, &DesktopSessionProbe::known, &keys, tell);
    QObject::connect(&settings, &ASRSettings::hotkeyTypeChanged, &keys, tell);
    QObject::connect(&settings, &ASRSettings::translatorHotkeyChanged, &keys, tell);
    QObject::connect(&settings, &ASRSettings::translatorEnabledChanged, &keys, tell);
}

}  // namespace parlendo
