#pragma once

#include <functional>

namespace parlendo {

class VoiceInputSessionController;

// What the voice-input page drives of the dictation session: the page's start and stop, and the
// audio level of each captured buffer while the page is on screen. GUI thread only.
class VoiceInputSession {
public:
    using LevelHandler = std::function<void(float)>;

    virtual ~VoiceInputSession() = default;

    // The session logs a request it cannot take in its state and changes nothing.
    virtual void manualStart() = 0;
    virtual void manualStop() = 0;
    // Replaces the session's level callback; called on the GUI thread once per captured buffer.
    virtual void setAudioLevelHandler(LevelHandler handler) = 0;
};

// The real session controller behind the page. The controller must outlive this.
class ControllerVoiceInputSession final : public VoiceInputSession {
public:
    explicit ControllerVoiceInputSession(VoiceInputSessionController &controller) : m_controller(controller) {}

    void manualStart() override;
    void manualStop() override;
    void setAudioLevelHandler(LevelHandler handler) override;

private:
    VoiceInputSessionController &m_controller;
};

}  // namespace parlendo
