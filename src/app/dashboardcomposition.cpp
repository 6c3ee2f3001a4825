#include "app/dashboardcomposition.h"

#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

DashboardComposition::DashboardComposition(Inputs inputs)
    : m_trust(inputs.accessibility, inputs.scheduler),
      m_privacy(
          [&session = inputs.session](const QString &locale) { session.showAccessibilityPermissionPanel(locale); }),
      m_page(DashboardPage::Services{[&session = inputs.session](DashboardPage::AudioLevelCallback callback) {
                                         session.onAudioLevel = std::move(callback);
                                     },
                                     inputs.history, inputs.usage, inputs.grants, m_trust, m_privacy, inputs.updates,
                                     inputs.scheduler})
{}

}  // namespace parlendo
