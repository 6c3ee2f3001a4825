/*
 * Sorts error codes into a few groups and gives each group one string-table key. The error's own
 * messages are not looked at, so a code has to be listed here to get a specific text.
 */
#include "hub/downloadfailure.h"

#include "hub/modelhubclient.h"

namespace parlendo {

QString downloadFailureKey(const Error &error)
{
    const QString &code = error.code;
    if (code == HubError::kNetwork || code == HubError::kRedirect)
        return QStringLiteral("onboarding.model.error.network");
    if (code == HubError::kHttp || code == HubError::kListing)
        return QStringLiteral("onboarding.model.error.server");
    if (code == HubError::kIncomplete || code == HubError::kChecksum || code == HubError::kInvalidFile
        || code == HubError::kInvalidPath)
        return QStringLiteral("onboarding.model.error.damaged");
    if (code == HubError::kFile)
        return QStringLiteral("onboarding.model.error.disk");
    if (code == QLatin1String(kDownloadBusyErrorCode))
        return QStringLiteral("onboarding.model.error.busy");
    // Reached by every code not named above, so the result is never empty.
    return QStringLiteral("onboarding.model.error.other");
}

}  // namespace parlendo
