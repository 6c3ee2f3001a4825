#pragma once

#include "session/insertion/finaltextsettings.h"
#include "settings/asrsettings.h"

namespace parlendo {

// The final-text pipeline's settings read from the application's settings object at each call.
class StoredFinalTextSettings final : public FinalTextSettings {
public:
    explicit StoredFinalTextSettings(const ASRSettings &settings) : m_settings(settings) {}

    ASRProviderType provider() const override { return m_settings.provider(); }
    bool punctuationEnabled() const override { return m_settings.punctuationEnabled(); }
    bool typewriterOutputEnabled() const override { return m_settings.typewriterOutputEnabled(); }
    AppSupportedLocale interfaceLocale() const override { return resolvedLocale(m_settings.interfaceLanguage()); }

private:
    const ASRSettings &m_settings;
};

}  // namespace parlendo
