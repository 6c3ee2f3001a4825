#include "preferences/hotkeypagemodel.h"

#include "session/voiceinputsessioncontroller.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"

namespace parlendo {

HotkeyPageModel::HotkeyPageModel(ASRSettings &settings, VoiceInputSessionController &session, DesktopRoadsModel &roads,
                                 QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_session(session),
      m_hotkeyRoad(roads, {.withNotes = false, .only = DesktopRoad::hotkey})
{
    connect(&m_settings, &ASRSettings::hotkeyTypeChanged, this, &HotkeyPageModel::hotkeyChanged);
    connect(&m_settings, &ASRSettings::interfaceLanguageChanged, this, &HotkeyPageModel::hotkeyChanged);
}

AppSupportedLocale HotkeyPageModel::locale() const { return resolvedLocale(m_settings.interfaceLanguage()); }

QString HotkeyPageModel::hotkeyType() const { return rawValue(m_settings.hotkeyType()); }

QString HotkeyPageModel::shortLabel() const { return localizedLabel(m_settings.hotkeyType(), locale()); }

bool HotkeyPageModel::showsFnHint() const { return m_settings.hotkeyType() == HotkeyType::fn; }

QVariantList HotkeyPageModel::keyOptions() const
{
    QVariantList options;
    for (HotkeyType key : kAllHotkeyTypes) {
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
    m_session.setHotkeyDown(false);
    // Also clears the bridge's last state before the monitors are back.
    m_session.installHotkeyMonitors();
}

}  // namespace parlendo
