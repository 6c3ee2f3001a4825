#pragma once

#include "dashboard/dashboardpage.h"
#include "platform/privacy/linux/desktopprivacysettings.h"

namespace parlendo {

class Accessibility;
class DesktopRoadsModel;
class HistoryListModel;
class PermissionGrants;
class Scheduler;
class UpdateOffer;
class UsageMetricsStore;
class VoiceInputSessionController;

// The dashboard's page model with what the app builds for it: the session's level callback and the
// privacy panes (the session's guide panel for accessibility, the desktop's sound settings for the
// microphone). Everything given must outlive it. GUI thread only.
class DashboardComposition {
public:
    struct Inputs {
        VoiceInputSessionController &session;
        const Accessibility &accessibility;
        DesktopRoadsModel &desktopRoads;
        const PermissionGrants &grants;
        HistoryListModel &history;
        const UsageMetricsStore &usage;
        UpdateOffer &updates;
        Scheduler &scheduler;
    };

    explicit DashboardComposition(Inputs inputs);

    DashboardPage &page() { return m_page; }

private:
    DesktopPrivacySettings m_privacy;
    DashboardPage m_page;
};

}  // namespace parlendo
