#pragma once

#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

namespace parlendo {

// The settings a voice session reads, each read afresh at the moment it matters (a change made
// between press and release counts at release).
class SessionSettings {
public:
    virtual ~SessionSettings() = default;

    virtual ASRProviderType provider() const = 0;
    virtual HotkeyType hotkeyType() const = 0;
    virtual bool onboardingCompleted() const = 0;
    virtual bool sceneAwarenessEnabled() const = 0;
    virtual AppInterfaceLanguage interfaceLanguage() const = 0;
};

}  // namespace parlendo
