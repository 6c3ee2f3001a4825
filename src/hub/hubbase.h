#pragma once

#include <QString>

namespace parlendo {

// The model hub's base addresses: scheme and host, no path, no trailing slash.
//
// The main site and the mirror are build settings. For tests and local runs each can be replaced
// at run time, in this order of precedence: the setter below, then the environment variables
// PARLENDO_HUB_MAIN_SITE_URL / PARLENDO_HUB_MIRROR_URL, then the build setting.
// Every function here is thread-safe.
QString hubMainSiteBaseURL();
QString hubMirrorBaseURL();
// An empty text drops the run-time replacement.
void setHubMainSiteBaseURL(const QString &url);
void setHubMirrorBaseURL(const QString &url);

// The base every downloader builds its addresses with, read afresh each time: the host the probe
// chose, or the main site while none has been chosen. Never waits for the probe.
QString currentHubBaseURL();
// Records the probe's choice; an empty text returns to "not chosen" (the main site).
void setSelectedHubBaseURL(const QString &url);

// The optional bearer token of the hub: the environment variable HF_TOKEN when it is set (an empty
// value then means no token), otherwise the value the app set from its settings. Empty = none.
QString hubAccessToken();
void setHubAccessTokenSetting(const QString &token);

}  // namespace parlendo
