#pragma once

#include "onboarding/accessibilitytrustreader.h"
#include "onboarding/onboardinghost.h"

#include <QStringList>

#include <functional>
#include <vector>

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

// Holds every trust read until the test answers it.
class FakeAccessibilityTrustReader final : public AccessibilityTrustReader {
public:
    void readTrust(Answer answer) override { m_pending.push_back(std::move(answer)); }

    size_t pendingReads() const { return m_pending.size(); }
    // Answers every read waiting now with the given trust.
    void answerAll(bool trusted);

private:
    std::vector<Answer> m_pending;
};

}  // namespace parlendo
