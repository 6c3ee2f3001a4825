#pragma once

#include <QString>

#include <functional>

namespace parlendo {

// What the app shell needs of the voice input session: its five text callbacks, the voice-input
// page flag, the window question of the indicator rule and the two launch steps. The app hands
// the real session through an adapter; tests pass a recording double. GUI thread only.
class DictationSession {
public:
    using TextCallback = std::function<void(const QString &)>;
    // The callbacks a main view installs; each replaces the session's current one.
    struct Callbacks {
        TextCallback stateChanged;
        TextCallback interim;
        TextCallback final;
        TextCallback error;
        TextCallback log;
    };

    virtual ~DictationSession() = default;

    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void setSuppressScreenFloatingIndicator(bool suppress) = 0;
    // Whether the main window is the active one, asked each time the indicator rule runs.
    virtual void setMainWindowKeyQuery(std::function<bool()> isMainWindowKey) = 0;
    // The permission bootstrap; does nothing before onboarding is completed.
    virtual void requestPermissions() = 0;
    virtual void registerSystemObservers() = 0;
    // Starts a dictation as the hotkey's press would, or ends the running one as its release would.
    virtual void toggleDictation() = 0;
};

}  // namespace parlendo
