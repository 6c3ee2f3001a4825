#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

namespace parlendo {

// The texts of the guide alert, already in the interface language.
struct AccessibilityGuideTexts {
    QString title;
    QString message;
    QString openSettings;
    QString later;
};

// The windows that walk the user through switching accessibility on: an alert, and a small panel
// that explains the step and offers to switch it on. Neither blocks the caller. GUI thread only.
class AccessibilityGuide {
public:
    virtual ~AccessibilityGuide() = default;

    // Opens the alert and returns; `answered` runs once it is dismissed, with true when the user
    // chose to open the settings.
    virtual void openAlert(const AccessibilityGuideTexts &texts, std::function<void(bool openSettings)> answered) = 0;
    // The panel's language, by locale identifier ("zh-Hans", "en", …).
    virtual void setLocaleIdentifier(const QString &identifier) = 0;
    // Shows the panel, growing out of the launch rectangle (global coordinates, y down).
    virtual void showPanel(const QRect &launch) = 0;
    // Closes the panel and gives the focus back to the window that had it before.
    virtual void closePanel() = 0;
    virtual QPoint cursorPosition() const = 0;
};

}  // namespace parlendo
