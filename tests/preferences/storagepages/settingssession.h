#pragma once

// A session controller over doubles that reads its hotkey from the real settings, as in the app;
// a test on a display passes the real key source.
#include "../../session/sessiondoubles.h"
#include "session/storedsessionsettings.h"

namespace parlendo::test {

struct SettingsSession : SessionDoubles {
    explicit SettingsSession(const ASRSettings &settings, ModifierKeySource *realKeys = nullptr)
        : stored(settings),
          keySource(realKeys ? *realKeys : keys)
    {}

    StoredSessionSettings stored;
    ModifierKeySource &keySource;
    VoiceInputSessionController controller{SessionServices{stored, scheduler, keySource, accessibility, sleep, audio,
                                                           systemSpeech, dispatch, finalText, indicators, scenes,
                                                           grants, guide, notifier}};
};

}  // namespace parlendo::test
