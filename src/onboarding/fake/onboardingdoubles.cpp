/*
 * Turns each host call into one string, with "panel:" or "log:" before its argument, and appends
 * it to the list in use.
 */
#include "onboarding/fake/onboardingdoubles.h"

namespace parlendo {

// Without a caller's list the recorder writes to its own; a shared list must outlive it.
RecordingOnboardingHost::RecordingOnboardingHost(QStringList *events) : m_events(events ? events : &m_own) {}

void RecordingOnboardingHost::showAccessibilityPermissionPanel(const QString &localeIdentifier)
{
    m_events->append(QStringLiteral("panel:") + localeIdentifier);
}

void RecordingOnboardingHost::warmupAll() { m_events->append(QStringLiteral("warmupAll")); }

void RecordingOnboardingHost::log(const QString &line) { m_events->append(QStringLiteral("log:") + line); }

void RecordingOnboardingHost::requestPermissions() { m_events->append(QStringLiteral("requestPermissions")); }

}  // namespace parlendo
