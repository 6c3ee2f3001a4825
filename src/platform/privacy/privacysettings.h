#pragma once

#include <QString>

namespace parlendo {

// The privacy settings of the desktop, opened at a pane named by its anchor: the dashboard's grant
// buttons and the settings page use it. GUI thread only.
class PrivacySettings {
public:
    static inline const QString kMicrophoneAnchor = QStringLiteral("Privacy_Microphone");
    static inline const QString kAccessibilityAnchor = QStringLiteral("Privacy_Accessibility");

    virtual ~PrivacySettings() = default;

    // Opens the pane of the anchor, in the interface locale given by its identifier ("zh-Hans",
    // "en", …) where the pane is ours. True when something was opened; an unknown anchor opens
    // nothing.
    virtual bool openPrivacySettings(const QString &anchor, const QString &localeIdentifier) = 0;
};

}  // namespace parlendo
