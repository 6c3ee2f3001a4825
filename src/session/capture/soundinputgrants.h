#pragma once

#include "platform/audio/audiosystem.h"
#include "session/context/permissiongrants.h"

namespace parlendo {

// The grants as the desktop has them: no one is asked for the microphone, so it counts as granted
// exactly when there is something to record from, a reachable sound server with at least one
// input source that is not the monitor of an output. Restricted without a server, denied without
// such a source. Speech recognition is always authorised. Asks the server at each call; GUI thread.
class SoundInputGrants final : public PermissionGrants {
public:
    explicit SoundInputGrants(AudioSystem &audio) : m_audio(audio) {}

    MicrophoneStatus microphoneStatus() const override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    void requestSpeechAuthorization(std::function<void(int status)> answer) override;

private:
    AudioSystem &m_audio;
};

}  // namespace parlendo
