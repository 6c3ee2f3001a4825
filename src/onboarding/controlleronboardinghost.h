#pragma once

#include "onboarding/onboardinghost.h"

namespace parlendo {

class ModelWarmupManager;
class VoiceInputSessionController;

// The onboarding's hand-over to the real session controller and warm-ups; both must outlive it.
class ControllerOnboardingHost final : public OnboardingHost {
public:
    ControllerOnboardingHost(VoiceInputSessionController &controller, ModelWarmupManager &warmups);

    void showAccessibilityPermissionPanel(const QString &localeIdentifier) override;
    void warmupAll() override;
    void log(const QString &line) override;
    void requestPermissions() override;

private:
    VoiceInputSessionController &m_controller;
    ModelWarmupManager &m_warmups;
};

}  // namespace parlendo
