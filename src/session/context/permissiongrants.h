#pragma once

#include <functional>

namespace parlendo {

// The microphone and speech-recognition grants a dictation needs. Answers to requests may come
// on any thread; the session moves them to the GUI thread before acting.
class PermissionGrants {
public:
    enum class MicrophoneStatus { notDetermined, restricted, denied, authorized, unknown };
    // The speech grant's raw status; 3 is authorised.
    static constexpr int kSpeechAuthorized = 3;

    virtual ~PermissionGrants() = default;

    virtual MicrophoneStatus microphoneStatus() const = 0;
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    virtual void requestSpeechAuthorization(std::function<void(int status)> answer) = 0;
};

// The desktop asks no one for these grants: both are authorised. Whether a recogniser can run at
// all is its own business.
class StandInPermissionGrants final : public PermissionGrants {
public:
    MicrophoneStatus microphoneStatus() const override { return MicrophoneStatus::authorized; }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override { answer(true); }
    void requestSpeechAuthorization(std::function<void(int)> answer) override { answer(kSpeechAuthorized); }
};

}  // namespace parlendo
