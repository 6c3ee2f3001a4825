#pragma once

#include "platform/speech/speechrecognition.h"

namespace parlendo {

// The Linux desktop offers no speech recogniser of its own: no analyzer, no classic recogniser for
// any locale, no installable assets. Authorisation answers authorised, so nothing else that waits
// for it (the hotkeys) is held back.
class LinuxSpeechPlatform final : public SpeechPlatform {
public:
    SpeechAuthorizationStatus authorizationStatus() const override { return SpeechAuthorizationStatus::authorized; }
    void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> answer) override;
    bool hasSpeechAnalyzer() const override { return false; }
    std::unique_ptr<ClassicSpeechRecognizer> makeRecognizer(const QString &) override { return nullptr; }
    void reserveLocale(const QString &locale, std::function<void(Result<bool>)> answer) override;
    void assetStatus(const QString &locale, std::function<void(SpeechAssetStatus)> answer) override;
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString &, const QStringList &,
                                                 std::shared_ptr<AnalyzerInputStream>) override
    {
        return nullptr;
    }
};

}  // namespace parlendo
