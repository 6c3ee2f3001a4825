#pragma once

// A session controller over doubles that reads its hotkey from the real settings, as in the app;
// a test on a display passes the real key source. The desktop session is the test's to detect.
#include "../../session/sessiondoubles.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "preferences/desktopkeybinding.h"
#include "session/storedsessionsettings.h"
#include "settings/desktoproadsmodel.h"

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
    FakeDesktopSessionProbe desktopSession;
    FakeClipboard clipboard;
    DesktopRoadsModel desktopRoads{desktopSession, clipboard};
    DesktopKeyBinding keyBinding{keySource};
};

}  // namespace parlendo::test
