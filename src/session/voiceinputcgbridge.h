#pragma once

#include "settings/sharedmodels.h"

#include <functional>

namespace parlendo {

// The decoder between the trust-gated key stream and the session: turns modifier changes into
// hotkey edges, remembers the flags of the last press for the Shift test, and drops repeats of
// the edge it reported last. GUI thread only.
class VoiceInputCGBridge {
public:
    void handle(HotkeyType type, quint16 keyCode, quint64 flags);

    std::function<void(bool down)> onHotkeyChanged = [](bool) {};
    bool lastState = false;
    quint64 lastPressFlags = 0;
};

}  // namespace parlendo
