#include "session/voiceinputcgbridge.h"

#include "core/log.h"
#include "platform/keys/modifierkeysource.h"
#include "session/context/sessiondiagnostics.h"
#include "session/hotkeytable.h"

namespace parlendo {

void VoiceInputCGBridge::handle(HotkeyType type, quint16 keyCode, quint64 flags)
{
    const std::optional<bool> edge = hotkeyEdge(type, keyCode, flags);
    if (!edge || *edge == lastState)
        return;
    lastState = *edge;
    if (lastState) {
        lastPressFlags = flags;
        const QString key = type == HotkeyType::fn ? QStringLiteral("🔑 [CGEvent] Fn pressed, flags=")
                                                   : QStringLiteral("🔑 [CGEvent] key=%1 pressed, flags=").arg(keyCode);
        printLine(key + QString::number(flags) + QStringLiteral(" shift=") + boolText(flags & ModifierFlag::Shift)
                  + QStringLiteral(" ctrl=") + boolText(flags & ModifierFlag::Control));
    }
    onHotkeyChanged(lastState);
}

}  // namespace parlendo
