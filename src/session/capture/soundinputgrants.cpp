/*
 * Derives the microphone grant from the current source list and answers requests from that same
 * check, without any prompt.
 */
#include "session/capture/soundinputgrants.h"

#include <algorithm>

namespace parlendo {

PermissionGrants::MicrophoneStatus SoundInputGrants::microphoneStatus() const
{
    const Result<QList<AudioSourceInfo>> sources = m_audio.sources();
    if (!sources)
        return MicrophoneStatus::restricted;
    // An empty list gives false, so a server without sources reads as denied.
    const bool hasInput = std::any_of(sources.value().begin(), sources.value().end(),
                                      [](const AudioSourceInfo &source) { return !source.isMonitor; });
    return hasInput ? MicrophoneStatus::authorized : MicrophoneStatus::denied;
}

void SoundInputGrants::requestMicrophoneAccess(std::function<void(bool)> answer)
{
    // The answer runs before this call returns, so callers must be ready for it by then.
    answer(microphoneStatus() == MicrophoneStatus::authorized);
}

void SoundInputGrants::requestSpeechAuthorization(std::function<void(int)> answer) { answer(kSpeechAuthorized); }

}  // namespace parlendo
