/*
 * Hands each of the shell's calls on to the voice input controller. Callbacks and flags are
 * written straight into the controller's own members, so they stay in force there after this
 * adapter is gone.
 */
#include "app/controllerdictationsession.h"

#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

void ControllerDictationSession::setCallbacks(Callbacks callbacks)
{
    // All five slots are overwritten together: a callback left empty in the struct clears the one
    // the controller had before.
    m_controller.onStateChanged = std::move(callbacks.stateChanged);
    m_controller.onInterim = std::move(callbacks.interim);
    m_controller.onFinal = std::move(callbacks.final);
    m_controller.onError = std::move(callbacks.error);
    m_controller.onLog = std::move(callbacks.log);
}

void ControllerDictationSession::setSuppressScreenFloatingIndicator(bool suppress)
{
    m_controller.suppressScreenFloatingIndicator = suppress;
}

void ControllerDictationSession::setMainWindowKeyQuery(std::function<bool()> isMainWindowKey)
{
    m_controller.isMainWindowKey = std::move(isMainWindowKey);
}

void ControllerDictationSession::requestPermissions() { m_controller.requestPermissions(); }

void ControllerDictationSession::registerSystemObservers() { m_controller.registerSystemObservers(); }

void ControllerDictationSession::toggleDictation() { m_controller.toggleDictation(); }

}  // namespace parlendo
