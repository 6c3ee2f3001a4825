/*
 * Builds the privacy panes and then the dashboard page that is given them, with both reaching the
 * session through small lambdas.
 */
#include "app/dashboardcomposition.h"

#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

// The lambdas bind to the session object itself, not to the Inputs parameter, which no longer
// exists when they run.
DashboardComposition::DashboardComposition(Inputs inputs)
    : m_privacy(
        [&session = inputs.session](const QString &locale) { session.showAccessibilityPermissionPanel(locale); }),
      m_page(DashboardPage::Services{[&session = inputs.session](DashboardPage::AudioLevelCallback callback) {
                                         session.onAudioLevel = std::move(callback);
                                     },
                                     inputs.history, inputs.usage, inputs.grants, inputs.accessibility,
                                     inputs.desktopRoads, m_privacy, inputs.updates, inputs.scheduler})
{}

}  // namespace parlendo
