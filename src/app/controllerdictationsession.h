#pragma once

#include "app/dictationsession.h"

namespace parlendo {

class VoiceInputSessionController;

// The real voice input session behind the shell's view of it. The controller must outlive this.
class ControllerDictationSession final : public DictationSession {
public:
    explicit ControllerDictationSession(VoiceInputSessionController &controller) : m_controller(controller) {}

    void setCallbacks(Callbacks callbacks) override;
    void setSuppressScreenFloatingIndicator(bool suppress) override;
    void setMainWindowKeyQuery(std::function<bool()> isMainWindowKey) override;
    void requestPermissions() override;
    void registerSystemObservers() override;
    void toggleDictation() override;

private:
    VoiceInputSessionController &m_controller;
};

}  // namespace parlendo
