#pragma once

#include "platform/privacy/linux/soundsettingslauncher.h"
#include "platform/privacy/privacysettings.h"

#include <functional>

namespace parlendo {

// The microphone pane is the desktop's sound settings; the accessibility pane is our own guide
// panel, which offers to switch assistive technologies on (given as `showAccessibilityGuide`,
// called with the locale identifier).
class DesktopPrivacySettings final : public PrivacySettings {
public:
    using GuideOpener = std::function<void(const QString &localeIdentifier)>;

    DesktopPrivacySettings(GuideOpener showAccessibilityGuide, SoundSettingsLauncher sound = SoundSettingsLauncher())
        : m_showAccessibilityGuide(std::move(showAccessibilityGuide)),
          m_sound(std::move(sound))
    {}

    bool openPrivacySettings(const QString &anchor, const QString &localeIdentifier) override
    {
        if (anchor == kAccessibilityAnchor) {
            m_showAccessibilityGuide(localeIdentifier);
            return true;
        }
        if (anchor == kMicrophoneAnchor)
            return m_sound.start();
        return false;
    }

private:
    GuideOpener m_showAccessibilityGuide;
    SoundSettingsLauncher m_sound;
};

}  // namespace parlendo
