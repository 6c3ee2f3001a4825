#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

namespace parlendo {

// The texts of the guide alert, already in the interface language.
struct AccessibilityGuideTexts {
    QString title;
    QString message;
    QString openSettings;
    QString later;
};

// The windows that walk the user through switching accessibility on: a modal alert, and a small
// panel that explains the step and offers to switch it on. GUI thread only.
class AccessibilityGuide {
public:
    virtual ~AccessibilityGuide() = default;

    // Runs the alert modally; true when the user chose to open the settings.
    virtual bool runAlert(const AccessibilityGuideTexts &texts) = 0;
    // The panel's language, by locale identifier ("zh-Hans", "en", …).
    virtual void setLocaleIdentifier(const QString &identifier) = 0;
    // Shows the panel, growing out of the launch rectangle (global coordinates, y down).
    virtual void showPanel(const QRect &launch) = 0;
    // Closes the panel and gives the focus back to the window that had it before.
    virtual void closePanel() = 0;
    virtual QPoint cursorPosition() const = 0;
};

}  // namespace parlendo
