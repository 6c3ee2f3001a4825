#pragma once

#include "onboarding/onboardinghost.h"

#include <QStringList>

namespace parlendo {

// Keeps each hand-over call, in order, in a list a test may share with other recorders.
class RecordingOnboardingHost final : public OnboardingHost {
public:
    explicit RecordingOnboardingHost(QStringList *events = nullptr);

    void showAccessibilityPermissionPanel(const QString &localeIdentifier) override;
    void warmupAll() override;
    void log(const QString &line) override;
    void requestPermissions() override;

    QStringList calls() const { return *m_events; }

private:
    QStringList m_own;
    QStringList *m_events;
};

}  // namespace parlendo
