/*
 * Forwards each onboarding call straight to the session controller or the warm-up manager, holding
 * no state beyond the two references. Log lines go through the controller's onLog callback, so
 * they land wherever that is set to lead.
 */
#include "onboarding/controlleronboardinghost.h"

#include "correction/modelwarmupmanager.h"
#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

ControllerOnboardingHost::ControllerOnboardingHost(VoiceInputSessionController &controller, ModelWarmupManager &warmups)
    : m_controller(controller),
      m_warmups(warmups)
{}

void ControllerOnboardingHost::showAccessibilityPermissionPanel(const QString &localeIdentifier)
{
    m_controller.showAccessibilityPermissionPanel(localeIdentifier);
}

void ControllerOnboardingHost::warmupAll() { m_warmups.warmupAll(); }

void ControllerOnboardingHost::log(const QString &line) { m_controller.onLog(line); }

void ControllerOnboardingHost::requestPermissions() { m_controller.requestPermissions(); }

}  // namespace parlendo
