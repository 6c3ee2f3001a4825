#pragma once

#include <QString>

namespace parlendo {

// What the onboarding hands over to the rest of the app: the accessibility guide, the model
// warm-up, the session's log and its start-up permission flow. The app passes the real session and
// warm-ups; tests pass a recording double. GUI thread.
class OnboardingHost {
public:
    virtual ~OnboardingHost() = default;

    // Opens the guide to the accessibility setting in the given interface locale ("zh-Hans", "en",
    // …) and watches for the grant; returns at once.
    virtual void showAccessibilityPermissionPanel(const QString &localeIdentifier) = 0;
    // Starts loading the chosen recogniser and correction model; returns at once.
    virtual void warmupAll() = 0;
    // A line for the session's log callback (the debug-log page).
    virtual void log(const QString &line) = 0;
    // The session's start-up permission flow; does nothing while onboarding is incomplete.
    virtual void requestPermissions() = 0;
};

}  // namespace parlendo
