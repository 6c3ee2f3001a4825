/*
 * Reads trust() during the call itself and posts only the answer to the context's event loop.
 */
#include "platform/accessibility/accessibility.h"

namespace parlendo {

void Accessibility::requestTrust(QObject *context, std::function<void(AccessibilityTrust)> answer) const
{
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), trust = trust()] { answer(trust); }, Qt::QueuedConnection);
}

}  // namespace parlendo
