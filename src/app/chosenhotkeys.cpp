#include "app/chosenhotkeys.h"

#include "platform/keys/modifierkeysource.h"
#include "session/hotkeytable.h"
#include "settings/asrsettings.h"
#include "translator/translatorhotkeymonitor.h"

namespace parlendo {

QList<quint16> chosenHotkeys(const ASRSettings &settings)
{
    QList<quint16> keys{hotkeyKey(settings.hotkeyType()).keyCode.value_or(ModifierKey::Function)};
    if (settings.translatorEnabled()) {
        for (quint16 key : TranslatorHotkeyMonitor::keyCodes(settings.translatorHotkey())) {
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    return keys;
}

void watchChosenHotkeys(ASRSettings &settings, ModifierKeySource &keys)
{
    const auto tell = [&settings, &keys] { keys.watchKeys(chosenHotkeys(settings)); };
    tell();
    QObject::connect(&settings, &ASRSettings::hotkeyTypeChanged, &keys, tell);
    QObject::connect(&settings, &ASRSettings::translatorHotkeyChanged, &keys, tell);
    QObject::connect(&settings, &ASRSettings::translatorEnabledChanged, &keys, tell);
}

}  // namespace parlendo
