/*
 * Answers two questions about a window's class: whether it is a terminal, left to
 * isTerminalApplication, and whether it lacks a clipboard paste key, read from a fixed list.
 */
#include "platform/keyinjection/keyinjector.h"

#include "platform/appidentity/terminalapplications.h"

#include <QStringList>

namespace parlendo {

bool isKnownTerminalClass(const QString &windowClass) { return isTerminalApplication(windowClass); }

bool lacksClipboardPasteKey(const QString &windowClass)
{
    static const QStringList kWithoutPasteKey = {
        QStringLiteral("xterm"),         QStringLiteral("uxterm"), QStringLiteral("debian-xterm"),
        QStringLiteral("debian-uxterm"), QStringLiteral("rxvt"),   QStringLiteral("urxvt"),
    };
    // Whole names are compared: "XTerm" matches, "xterm-256color" does not.
    return kWithoutPasteKey.contains(windowClass, Qt::CaseInsensitive);
}

}  // namespace parlendo
