/*
 * Compares two targets from the firmest evidence to the weakest: window, then process, then
 * accessibility application.
 */
#include "session/context/targetidentity.h"

namespace parlendo {

bool isSameTarget(const TargetIdentity &captured, const TargetIdentity &now,
                  const std::function<QString()> &applicationNow)
{
    if (!captured.isKnown())
        return true;
    if (captured.window && now.window && *captured.window == *now.window)
        return true;
    // Two known process ids settle the matter either way. Different windows alone do not, since
    // one process can own several.
    if (captured.processId && now.processId)
        return *captured.processId == *now.processId;
    if (captured.application.isEmpty())
        return false;
    const QString application =
        !now.application.isEmpty() ? now.application : (applicationNow ? applicationNow() : QString());
    return !application.isEmpty() && application == captured.application;
}

}  // namespace parlendo
