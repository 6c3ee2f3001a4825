/*
 * Keeps the hub's addresses and token setting in one process-wide state behind one mutex. Getters
 * copy what they need under the lock and resolve the fallbacks after releasing it, except the
 * token getter, which returns its copy directly. The selected base, when there is one, wins over
 * the main site.
 */
#include "hub/hubbase.h"

#include <QMutex>
#include <QMutexLocker>

namespace parlendo {

namespace {

struct HubHosts {
    QMutex lock;
    QString mainSiteOverride;
    QString mirrorOverride;
    QString selected;
    QString tokenSetting;
};

HubHosts &hosts()
{
    // Built on first use, which C++ makes thread-safe, so callers need no set-up order.
    static HubHosts h;
    return h;
}

QString pick(const QString &override, const char *environmentVariable, const char *built)
{
    // An empty text counts as absent at both steps: an environment variable set to nothing still
    // falls through to the build setting, unlike HF_TOKEN below.
    if (!override.isEmpty())
        return override;
    const QString fromEnvironment = qEnvironmentVariable(environmentVariable);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(built) : fromEnvironment;
}

}  // namespace

QString hubMainSiteBaseURL()
{
    QString override;
    {
        QMutexLocker locker(&hosts().lock);
        override = hosts().mainSiteOverride;
    }
    return pick(override, "PARLENDO_HUB_MAIN_SITE_URL", PARLENDO_HUB_MAIN_SITE_URL);
}

QString hubMirrorBaseURL()
{
    QString override;
    {
        QMutexLocker locker(&hosts().lock);
        override = hosts().mirrorOverride;
    }
    return pick(override, "PARLENDO_HUB_MIRROR_URL", PARLENDO_HUB_MIRROR_URL);
}

void setHubMainSiteBaseURL(const QString &url)
{
    QMutexLocker locker(&hosts().lock);
    hosts().mainSiteOverride = url;
}

void setHubMirrorBaseURL(const QString &url)
{
    QMutexLocker locker(&hosts().lock);
    hosts().mirrorOverride = url;
}

QString currentHubBaseURL()
{
    QString selected;
    {
        QMutexLocker locker(&hosts().lock);
        selected = hosts().selected;
    }
    // The lock must be released by now: hubMainSiteBaseURL() takes the same mutex, which is not
    // recursive, and would deadlock.
    return selected.isEmpty() ? hubMainSiteBaseURL() : selected;
}

void setSelectedHubBaseURL(const QString &url)
{
    QMutexLocker locker(&hosts().lock);
    hosts().selected = url;
}

QString hubAccessToken()
{
    // Set but empty still wins over the setting: a user who clears it means "no token".
    if (qEnvironmentVariableIsSet("HF_TOKEN"))
        return qEnvironmentVariable("HF_TOKEN");
    QMutexLocker locker(&hosts().lock);
    return hosts().tokenSetting;
}

void setHubAccessTokenSetting(const QString &token)
{
    QMutexLocker locker(&hosts().lock);
    hosts().tokenSetting = token;
}

}  // namespace parlendo
