#pragma once

#include "session/dispatch/localenginedispatch.h"
#include "session/dispatch/systemspeechsession.h"
#include "settings/asrsettings.h"

namespace parlendo {

// The engine dispatch's settings read from the application's settings object at each call.
class StoredLocalEngineSettings final : public LocalEngineSettings {
public:
    explicit StoredLocalEngineSettings(const ASRSettings &settings) : m_settings(settings) {}

    QString recognitionLanguage() const override { return m_settings.language(); }
    QString localWhisperModel() const override { return m_settings.localWhisperModel(); }
    AppInterfaceLanguage interfaceLanguage() const override { return m_settings.interfaceLanguage(); }

private:
    const ASRSettings &m_settings;
};

// The system recogniser's settings read from the application's settings object at each start.
class StoredSystemSpeechSettings final : public SystemSpeechSettings {
public:
    explicit StoredSystemSpeechSettings(const ASRSettings &settings) : m_settings(settings) {}

    QString recognitionLanguage() const override { return m_settings.language(); }
    QStringList customDictionaryWords() const override { return m_settings.customDictionaryWords(); }

private:
    const ASRSettings &m_settings;
};

}  // namespace parlendo
