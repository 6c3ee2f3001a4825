/*
 * Forwards the page's calls straight to the session controller.
 */
#include "voiceinput/voiceinputsession.h"

#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

void ControllerVoiceInputSession::manualStart() { m_controller.manualStart(); }

void ControllerVoiceInputSession::manualStop() { m_controller.manualStop(); }

void ControllerVoiceInputSession::setAudioLevelHandler(LevelHandler handler)
{
    // An empty handler becomes a no-op, so the controller is given something it can call.
    m_controller.onAudioLevel = handler ? std::move(handler) : [](float) {};
}

}  // namespace parlendo
