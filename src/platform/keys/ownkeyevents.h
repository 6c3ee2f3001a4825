#pragma once

#include <chrono>
#include <deque>

namespace parlendo {

// The key events this process synthesised, so the system-wide key source can tell them from the
// user's. Our injector releases the modifiers the user holds (the hotkey among them) around its
// own keys and presses them again; those edges must never start or finish a session.
//
// The injector notes each event as it sends it; the key source takes a noted event back when it
// arrives from the server's synthetic-input device, and ignores it. Notes are kept only while a
// key source listens: an event sent before a source starts never reaches it, and its note would
// hide the user's next press of that key. An event not seen within kExpiry is forgotten. GUI
// thread only.
class OwnKeyEvents {
public:
    static constexpr std::chrono::milliseconds kExpiry{2000};

    // The one every injector and key source of this process share unless given another.
    static OwnKeyEvents &ofThisProcess();

    // A key source receives key events from now on, or no longer does.
    void startListening();
    void stopListening();
    void note(unsigned keycode, bool press);
    // True, and forgotten, when an event of that key and direction is expected.
    bool takeBack(unsigned keycode, bool press);
    bool isEmpty() const { return m_expected.empty(); }

private:
    struct Expected {
        unsigned keycode;
        bool press;
        std::chrono::steady_clock::time_point sent;
    };

    std::deque<Expected> m_expected;  // in the order sent, which is the order they arrive
    int m_listeners = 0;
};

}  // namespace parlendo
