#pragma once

#include "session/sessionsettings.h"
#include "settings/asrsettings.h"

namespace parlendo {

// The session's settings read from the application's settings object.
class StoredSessionSettings final : public SessionSettings {
public:
    explicit StoredSessionSettings(const ASRSettings &settings) : m_settings(settings) {}

    ASRProviderType provider() const override { return m_settings.provider(); }
    HotkeyType hotkeyType() const override { return m_settings.hotkeyType(); }
    bool onboardingCompleted() const override { return m_settings.onboardingCompleted(); }
    bool sceneAwarenessEnabled() const override { return m_settings.sceneAwarenessEnabled(); }
    AppInterfaceLanguage interfaceLanguage() const override { return m_settings.interfaceLanguage(); }

private:
    const ASRSettings &m_settings;
};

}  // namespace parlendo
