#pragma once

#include "session/accessibilityguide.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;

namespace parlendo {

class Accessibility;
class ThemeColors;

// The guide on the desktop: a warning box for the alert (opened without a nested event loop), and
// a small always-on-top panel that explains the step and switches the desktop's accessibility on
// at the press of its button, drawn in the app's theme once useTheme() named it (light, with a
// neutral accent, before). GUI thread only; needs a QApplication.
class QtAccessibilityGuide final : public AccessibilityGuide {
public:
    explicit QtAccessibilityGuide(Accessibility &accessibility);
    ~QtAccessibilityGuide() override;

    void openAlert(const AccessibilityGuideTexts &texts, std::function<void(bool openSettings)> answered) override;
    void setLocaleIdentifier(const QString &identifier) override { m_localeIdentifier = identifier; }
    void showPanel(const QRect &launch) override;
    void closePanel() override;
    QPoint cursorPosition() const override;
    // The colours the panel takes when it opens; null for none. Must outlive the guide or be reset.
    void useTheme(const ThemeColors *colors) { m_colors = colors; }

private:
    Accessibility &m_accessibility;
    AccessibilityGuideTexts m_texts;
    QString m_localeIdentifier;
    const ThemeColors *m_colors = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_previousWindow;
};

}  // namespace parlendo
